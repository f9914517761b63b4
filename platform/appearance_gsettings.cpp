// The appearance's GSettings reader, apart from Qt: GLib's headers use names that Qt's
// keywords take. Reads through GSettings' own backend (dconf on a desktop), so only the
// schemas that are installed and the keys they hold are asked for; a missing schema or key
// leaves its value absent.
#include <gio/gio.h>

#include "platform/appearance.h"

namespace platform {

namespace {

// Runs `read` on the value of `key` in `schema`, when both exist.
template <typename Read>
void ReadKey(GSettingsSchemaSource* source, const char* schema_id, const char* key, Read read) {
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
    if (!schema) {
        return;
    }
    if (g_settings_schema_has_key(schema, key)) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        GVariant* value = g_settings_get_value(settings, key);
        if (value) {
            read(value);
            g_variant_unref(value);
        }
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
}

void ReadString(GSettingsSchemaSource* source, const char* schema, const char* key,
                std::optional<std::string>& into) {
    ReadKey(source, schema, key, [&](GVariant* value) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            into = g_variant_get_string(value, nullptr);
        }
    });
}

}  // namespace

// Declared for appearance.cpp only.
void ReadGSettings(DesktopSettings& settings);

void ReadGSettings(DesktopSettings& settings) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) {
        return;
    }
    constexpr const char* kInterface = "org.gnome.desktop.interface";
    ReadString(source, kInterface, "color-scheme", settings.color_scheme);
    ReadString(source, kInterface, "gtk-theme", settings.gtk_theme);
    ReadKey(source, kInterface, "text-scaling-factor", [&](GVariant* value) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
            settings.text_scaling_factor = g_variant_get_double(value);
        }
    });
    ReadKey(source, "org.gnome.desktop.a11y.interface", "high-contrast", [&](GVariant* value) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            settings.high_contrast = g_variant_get_boolean(value) != FALSE;
        }
    });
}

}  // namespace platform
