// The plug-in the plug-in loader's tests load.
PELLOMAR_PLUGIN_EXPORT int pellomar_test_plugin_answer() {
    return 42;
}
