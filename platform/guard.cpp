#include "platform/guard.h"

#include <new>

#include "catalogue/errors.h"
#include "platform/message_boxes.h"
#include "platform/text_bridge.h"

namespace platform {

QString MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const catalogue::CatalogueError& e) {
        return ToQt(e.what());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Mémoire insuffisante");  // what() is not for the user
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Erreur inconnue");
    }
}

QString KindOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const catalogue::CatalogueError& e) {
        return ToQt(e.Kind());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Mémoire insuffisante");
    } catch (...) {
        return QStringLiteral("Erreur");
    }
}

void ReportError(const std::exception_ptr& error) {
    try {
        Dialogs().ShowErrorBox(MessageOf(error) + ".");
    } catch (...) {
        // The box itself failed; nothing more can be shown.
    }
}

void ReportUncaughtError(const std::exception_ptr& error) {
    QString text = KindOf(error) + " : " + MessageOf(error);
    if (!text.endsWith('.')) {
        text += '.';
    }
    try {
        Dialogs().ShowApplicationError(text);
    } catch (...) {
    }
}

}  // namespace platform
