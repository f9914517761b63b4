// The desktop's appearance: what the settings ask for, which desktops are asked, the settings
// read through GSettings (its in-memory backend here, never the user's own settings) and from
// a desktop portal (a stand-in on a private session bus), and the contrast of every
// appearance's colours.
#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QThread>
#include <QtTest>
#include <cmath>
#include <limits>

#include "platform/appearance.h"

using platform::Appearance;
using platform::DesktopSettings;

// The portal's settings as the desktop portal answers them: Read gives the value in a
// variant inside a variant.
class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // No parent goes to QObject, because portalIsAsked moves the object to another thread and Qt
    // refuses to move an object that has a parent.
    explicit StandInPortal(unsigned colour_scheme) : colour_scheme_(colour_scheme) {}

public slots:
    // Called over D-Bus: registerObject exports the slots, under the interface name given in
    // Q_CLASSINFO. A name space or key other than the colour scheme's gets an empty string in a
    // single variant, not an error.
    QDBusVariant Read(const QString& name_space, const QString& key) {
        if (name_space == QLatin1String("org.freedesktop.appearance") &&
            key == QLatin1String("color-scheme")) {
            // The return value is itself sent as a variant, so the QDBusVariant wrapped here makes
            // the second level. The member is unsigned so that the number travels as an unsigned
            // 32-bit integer.
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(colour_scheme_))));
        }
        return QDBusVariant(QVariant(QString()));
    }

private:
    unsigned colour_scheme_;
};

// Lets the _data functions keep these types in table columns and QFETCH take them out again.
Q_DECLARE_METATYPE(DesktopSettings)
Q_DECLARE_METATYPE(Appearance)

class DesktopSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row starts from settings with nothing given and sets only the fields it is about. The
    // values of Appearance are, in order, dark, high contrast and text scale, so a row expecting
    // Appearance{} says that its settings change nothing.
    void settingsGiveTheAppearance_data() {
        QTest::addColumn<DesktopSettings>("settings");
        QTest::addColumn<Appearance>("expected");
        const auto with = [](auto change) {
            DesktopSettings settings;
            change(settings);
            return settings;
        };
        QTest::newRow("nothing given") << DesktopSettings{} << Appearance{};
        QTest::newRow("prefer-dark") << with([](auto& s) { s.color_scheme = "prefer-dark"; })
                                     << Appearance{true, false, 1.0};
        QTest::newRow("prefer-light")
            << with([](auto& s) { s.color_scheme = "prefer-light"; }) << Appearance{};
        QTest::newRow("dark GTK theme")
            << with([](auto& s) { s.gtk_theme = "Adwaita-dark"; }) << Appearance{true, false, 1.0};
        // The portal's number decides before the setting does: 1 gives dark and 2 gives light
        // whatever color_scheme holds. With 0 the setting counts again, as the third of these rows
        // shows.
        QTest::newRow("portal prefers dark over the setting") << with([](auto& s) {
            s.color_scheme = "default";
            s.portal_color_scheme = 1;
        }) << Appearance{true, false, 1.0};
        QTest::newRow("portal prefers light over the setting") << with([](auto& s) {
            s.color_scheme = "prefer-dark";
            s.portal_color_scheme = 2;
        }) << Appearance{};
        QTest::newRow("portal without preference leaves the setting") << with([](auto& s) {
            s.color_scheme = "prefer-dark";
            s.portal_color_scheme = 0;
        }) << Appearance{true, false, 1.0};
        QTest::newRow("high contrast")
            << with([](auto& s) { s.high_contrast = true; }) << Appearance{false, true, 1.0};
        QTest::newRow("high contrast off")
            << with([](auto& s) { s.high_contrast = false; }) << Appearance{};
        QTest::newRow("HighContrast theme")
            << with([](auto& s) { s.gtk_theme = "HighContrast"; }) << Appearance{false, true, 1.0};
        // One theme name sets two flags here, dark and high contrast, where HighContrast above
        // sets only the second.
        QTest::newRow("HighContrastInverse theme")
            << with([](auto& s) { s.gtk_theme = "HighContrastInverse"; })
            << Appearance{true, true, 1.0};
        QTest::newRow("large text")
            << with([](auto& s) { s.text_scaling_factor = 1.5; }) << Appearance{false, false, 1.5};
        // The factor is held between 0.5 and 3.0: 10 comes out as 3.0 and, in the next row, 0.1 as
        // 0.5.
        QTest::newRow("text too large")
            << with([](auto& s) { s.text_scaling_factor = 10; }) << Appearance{false, false, 3.0};
        QTest::newRow("text too small")
            << with([](auto& s) { s.text_scaling_factor = 0.1; }) << Appearance{false, false, 0.5};
        // A NaN compares false with both bounds, so limiting the range does not catch it by
        // itself; the expected result is the default scale.
        QTest::newRow("text not a number") << with([](auto& s) {
            s.text_scaling_factor = std::numeric_limits<double>::quiet_NaN();
        }) << Appearance{};
    }
    // The fields are compared one by one, so that a failure tells which of them differs.
    void settingsGiveTheAppearance() {
        QFETCH(DesktopSettings, settings);
        QFETCH(Appearance, expected);
        const Appearance got = platform::AppearanceOf(settings);
        QCOMPARE(got.dark, expected.dark);
        QCOMPARE(got.high_contrast, expected.high_contrast);
        QCOMPARE(got.text_scale, expected.text_scale);
    }

    // The variable holds names separated by colons, and one whole name must be GNOME. A search for
    // the letters alone would wrongly accept GNOME-Flashback.
    void onlyGnomeIsAsked_data() {
        QTest::addColumn<QByteArray>("desktops");  // empty: unset
        QTest::addColumn<bool>("gnome");
        QTest::newRow("GNOME") << QByteArray("GNOME") << true;
        QTest::newRow("Ubuntu's") << QByteArray("ubuntu:GNOME") << true;
        QTest::newRow("classic") << QByteArray("GNOME-Classic:GNOME") << true;
        QTest::newRow("KDE") << QByteArray("KDE") << false;
        QTest::newRow("GNOME-Flashback alone") << QByteArray("GNOME-Flashback") << false;
        QTest::newRow("unset") << QByteArray() << false;
    }
    void onlyGnomeIsAsked() {
        QFETCH(QByteArray, desktops);
        QFETCH(bool, gnome);
        if (desktops.isEmpty()) {
            qunsetenv("XDG_CURRENT_DESKTOP");
        } else {
            qputenv("XDG_CURRENT_DESKTOP", desktops);
        }
        QCOMPARE(platform::OnGnomeDesktop(), gnome);
        // The environment belongs to the whole process, so a value left here would still stand for
        // the test functions that follow.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // GSETTINGS_BACKEND=memory: what is set here is read back through GSettings, in this
    // process only.
    void settingsAreReadFromGSettings() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        // The schema is looked up first because g_settings_new ends the program when a schema is
        // not installed. The lookup gives a reference that is released below; the default source
        // is only borrowed.
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
                   : nullptr;
        if (!schema || !g_settings_schema_has_key(schema, "color-scheme")) {
            QSKIP("GNOME's settings schemas (gsettings-desktop-schemas 42 or later) are missing");
        }
        g_settings_schema_unref(schema);

        const DesktopSettings before = platform::ReadDesktopSettings();
        // Each fallback differs from the expected value, so a setting that was not read at all
        // fails as well: an empty string is not "default", true is not false, and 0 is not 1.0.
        QCOMPARE(before.color_scheme.value_or(""), std::string("default"));
        QCOMPARE(before.high_contrast.value_or(true), false);
        QCOMPARE(before.text_scaling_factor.value_or(0), 1.0);
        QVERIFY(!before.portal_color_scheme);  // no portal runs on this bus

        GSettings* interface = g_settings_new("org.gnome.desktop.interface");
        GSettings* a11y = g_settings_new("org.gnome.desktop.a11y.interface");
        QVERIFY(g_settings_set_string(interface, "color-scheme", "prefer-dark"));
        QVERIFY(g_settings_set_double(interface, "text-scaling-factor", 1.5));
        QVERIFY(g_settings_set_boolean(a11y, "high-contrast", TRUE));
        // Read while the three values are set. The resets and releases come before the checks,
        // since a failing QCOMPARE returns at once and would leave the changed values to later
        // tests.
        const DesktopSettings after = platform::ReadDesktopSettings();
        g_settings_reset(interface, "color-scheme");
        g_settings_reset(interface, "text-scaling-factor");
        g_settings_reset(a11y, "high-contrast");
        g_object_unref(interface);
        g_object_unref(a11y);

        QCOMPARE(after.color_scheme.value_or(""), std::string("prefer-dark"));
        QCOMPARE(after.text_scaling_factor.value_or(0), 1.5);
        QCOMPARE(after.high_contrast.value_or(false), true);
        QCOMPARE(platform::AppearanceOf(after), (Appearance{true, true, 1.5}));
    }

    // The portal answers on its own connection, in a thread of its own, as another process
    // would.
    void portalIsAsked() {
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("no session bus (the test runs under dbus-run-session)");
        }
        // Declared before the portal, so that the portal is destroyed first.
        QThread thread;
        StandInPortal portal(1);
        portal.moveToThread(&thread);
        thread.start();
        bool registered = false;
        // Blocks until the lambda has run in the portal's thread, so `registered` is written
        // before it is read and the captured references stay valid. The portal must already have
        // moved: a blocking call to an object of the calling thread would deadlock.
        QMetaObject::invokeMethod(
            &portal,
            [&] {
                // A connection opened under its own name is separate from sessionBus(). The object
                // is registered before the service name, so whoever finds the name on the bus also
                // finds the object.
                QDBusConnection bus =
                    QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal");
                registered = bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                &portal, QDBusConnection::ExportAllSlots) &&
                             bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(registered);
        const DesktopSettings settings = platform::ReadDesktopSettings();
        // The connection is closed in the thread that opened it, while that thread's event loop
        // still runs.
        QMetaObject::invokeMethod(
            &portal, [] { QDBusConnection::disconnectFromBus("portal"); },
            Qt::BlockingQueuedConnection);
        portal.moveToThread(QThread::currentThread());
        thread.quit();
        thread.wait();
        // The checks wait until the thread has ended, because a failing one returns at once and a
        // QThread must not be destroyed while running. The fallback 99 makes a missing answer
        // fail.
        QCOMPARE(settings.portal_color_scheme.value_or(99), 1u);
        QVERIFY(platform::AppearanceOf(settings).dark);
    }

    void coloursHaveTheirContrast_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance{};
        QTest::newRow("dark") << Appearance{true, false, 1.0};
        QTest::newRow("high contrast") << Appearance{false, true, 1.0};
        QTest::newRow("high contrast dark") << Appearance{true, true, 1.0};
    }
    // Text must reach 4.5:1 against what it stands on; boundaries and the focus ring, which are
    // not text, need 3:1. The boundary is measured against the window, a field and a button, since
    // one colour has to show on all three.
    void coloursHaveTheirContrast() {
        QFETCH(Appearance, appearance);
        const platform::Colours c = platform::ColoursOf(appearance);
        struct Pair {
            const char* what;
            QColor a;
            QColor b;
            double least;
        };
        const Pair pairs[] = {
            {"label text", c.window_text, c.window, 4.5},
            {"field text", c.text, c.base, 4.5},
            {"button text", c.button_text, c.button, 4.5},
            {"selected text", c.highlighted_text, c.highlight, 4.5},
            {"boundary on the window", c.boundary, c.window, 3.0},
            {"boundary around a field", c.boundary, c.base, 3.0},
            {"boundary around a button", c.boundary, c.button, 3.0},
            {"focus ring on the window", c.focus, c.window, 3.0},
        };
        for (const Pair& pair : pairs) {
            const double ratio = platform::ContrastRatio(pair.a, pair.b);
            // Logged for passing pairs too, so that a change of colour shows how much margin is
            // left.
            qInfo("%s: %.2f:1", pair.what, ratio);
            QVERIFY2(ratio >= pair.least, pair.what);
        }
    }

    // The ratio is (lighter + 0.05) / (darker + 0.05) of the relative luminances. White on black
    // gives 1.05 / 0.05 = 21 and equal colours give 1. The grey has a luminance of about 0.181, so
    // 1.05 / 0.231 gives about 4.54.
    void contrastRatioIsWcags() {
        QCOMPARE(platform::ContrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(platform::ContrastRatio(Qt::white, Qt::white), 1.0);
        // #767676 is the lightest grey that reads at 4.5:1 on white.
        QVERIFY(std::abs(platform::ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) - 4.54) <
                0.01);
    }
};

// Nothing here opens a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(DesktopSettingsTest)
#include "desktop_settings_test.moc"
