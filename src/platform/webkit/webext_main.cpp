// Entry point of the web-process extension that hosts the render side of the page bridge.
#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* userData) {
    (void)extension;
    (void)userData;
}
