/*
 * Loads an extension shared object through a GTypeModule subclass, the way a file manager would,
 * and gives tests its menu providers and the items they return. The constructor registers the
 * loader type once, names the module after the path and calls g_type_module_use, whose load hook
 * opens the library lazily and locally, resolves the three nautilus_module_* symbols and runs
 * initialize. listTypes then yields the types the harness instantiates, one object each. MenuItems
 * and the two free functions read labels and text properties from provider results and release the
 * lists and references they are handed.
 */
#include "ModuleHarness.h"

#include <gmodule.h>

namespace {

// The GTypeModule comes first so a GTypeModule* can be reinterpreted as a LoaderModule*; the other
// fields hold the path and the three resolved entry points.
struct LoaderModule {
    GTypeModule parent;
    gchar* path;
    GModule* library;
    void (*initialize)(GTypeModule*);
    void (*listTypes)(const GType**, int*);
    void (*shutdown)();
};
struct LoaderModuleClass {
    GTypeModuleClass parentClass;
};

gboolean load(GTypeModule* typeModule) {
    auto* m = reinterpret_cast<LoaderModule*>(typeModule);
    m->library = g_module_open(m->path, GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    if (!m->library) {
        g_printerr("Could not open %s: %s\n", m->path, g_module_error());
        return FALSE;
    }
    gpointer initialize = nullptr, listTypes = nullptr, shutdown = nullptr;
    // If any one of the three symbols is missing, the library is closed and library is reset to
    // null, which loaded() then reports as a failed load.
    if (!g_module_symbol(m->library, "nautilus_module_initialize", &initialize) ||
        !g_module_symbol(m->library, "nautilus_module_list_types", &listTypes) ||
        !g_module_symbol(m->library, "nautilus_module_shutdown", &shutdown)) {
        g_module_close(m->library);
        m->library = nullptr;
        return FALSE;
    }
    m->initialize = reinterpret_cast<void (*)(GTypeModule*)>(initialize);
    m->listTypes = reinterpret_cast<void (*)(const GType**, int*)>(listTypes);
    m->shutdown = reinterpret_cast<void (*)()>(shutdown);
    // initialize runs only once all three symbols have resolved, and gets the module so the
    // extension can register its types against it.
    m->initialize(typeModule);
    return TRUE;
}

void unload(GTypeModule* typeModule) {
    auto* m = reinterpret_cast<LoaderModule*>(typeModule);
    // shutdown runs, but the library stays open.
    m->shutdown();
    // Like Nautilus, never close the library: its types stay registered.
}

void classInit(gpointer klass, gpointer) {
    G_TYPE_MODULE_CLASS(klass)->load = load;
    G_TYPE_MODULE_CLASS(klass)->unload = unload;
}

GType loaderType() {
    // Function-local static: the type is registered on the first call only, since registering the
    // same type name twice fails.
    static GType t = [] {
        const GTypeInfo info = {sizeof(LoaderModuleClass), nullptr, nullptr, classInit, nullptr, nullptr,
                                sizeof(LoaderModule),      0,       nullptr, nullptr};
        return g_type_register_static(G_TYPE_TYPE_MODULE, "PellomarTestLoaderModule", &info, GTypeFlags(0));
    }();
    return t;
}

std::vector<std::string> labelsOf(GList* items) {
    std::vector<std::string> out;
    for (GList* l = items; l; l = l->next) out.push_back(MenuItems::property(NAUTILUS_MENU_ITEM(l->data), "label"));
    return out;
}

NautilusMenuItem* find(GList* items, const std::string& label) {
    for (GList* l = items; l; l = l->next) {
        if (MenuItems::property(NAUTILUS_MENU_ITEM(l->data), "label") == label) return NAUTILUS_MENU_ITEM(l->data);
    }
    return nullptr;
}

}  // namespace

ModuleHarness::ModuleHarness(const std::string& modulePath) {
    auto* m = static_cast<LoaderModule*>(g_object_new(loaderType(), nullptr));
    m->path = g_strdup(modulePath.c_str());
    module_ = G_TYPE_MODULE(m);
    g_type_module_set_name(module_, modulePath.c_str());
    // When load fails, listTypes was never set, so the harness returns with no objects and
    // loaded() is false.
    if (!g_type_module_use(module_)) return;
    const GType* types = nullptr;
    int count = 0;
    m->listTypes(&types, &count);
    // Each object keeps the reference g_object_new returned until the destructor drops it.
    for (int i = 0; i < count; ++i) objects_.push_back(G_OBJECT(g_object_new(types[i], nullptr)));
}

ModuleHarness::~ModuleHarness() {
    for (GObject* o : objects_) g_object_unref(o);
    // The module stays in use, as in Nautilus: its types cannot be unregistered.
}

bool ModuleHarness::loaded() const {
    return reinterpret_cast<LoaderModule*>(module_)->library != nullptr;
}

NautilusMenuProvider* ModuleHarness::menuProvider() const {
    for (GObject* o : objects_) {
        // Objects are checked in listed order, so the first provider wins.
        if (NAUTILUS_IS_MENU_PROVIDER(o)) return NAUTILUS_MENU_PROVIDER(o);
    }
    return nullptr;
}

std::vector<std::string> MenuItems::labels() const {
    return labelsOf(items_);
}

NautilusMenuItem* MenuItems::item(const std::string& label) const {
    return find(items_, label);
}

std::vector<std::string> MenuItems::submenuLabels(NautilusMenuItem* item) {
    NautilusMenu* menu = nullptr;
    // g_object_get hands back a new reference to the submenu, which is dropped once its items are
    // read.
    g_object_get(item, "menu", &menu, nullptr);
    if (!menu) return {};
    GList* items = nautilus_menu_get_items(menu);
    auto labels = labelsOf(items);
    nautilus_menu_item_list_free(items);
    g_object_unref(menu);
    return labels;
}

NautilusMenuItem* MenuItems::submenuItem(NautilusMenuItem* item, const std::string& label) {
    NautilusMenu* menu = nullptr;
    g_object_get(item, "menu", &menu, nullptr);
    if (!menu) return nullptr;
    GList* items = nautilus_menu_get_items(menu);
    NautilusMenuItem* found = find(items, label);
    nautilus_menu_item_list_free(items);
    g_object_unref(menu);
    return found;  // still held by the submenu
}

std::string MenuItems::property(NautilusMenuItem* item, const char* name) {
    gchar* value = nullptr;
    g_object_get(item, name, &value, nullptr);
    // An unset property reads as an empty string.
    std::string out = value ? value : "";
    g_free(value);
    return out;
}

GList* fileItems(NautilusMenuProvider* provider, const std::vector<NautilusFileInfo*>& files) {
    GList* list = nullptr;
    // Prepending from the back builds the list in the vector's order without walking to its end
    // each time.
    for (auto it = files.rbegin(); it != files.rend(); ++it) list = g_list_prepend(list, *it);
    GList* items = nautilus_menu_provider_get_file_items(provider, list);
    // Each file info is unreferenced after the call, which consumes the references the caller
    // passed in.
    g_list_free_full(list, g_object_unref);
    return items;
}

GList* backgroundItems(NautilusMenuProvider* provider, NautilusFileInfo* folder) {
    GList* items = nautilus_menu_provider_get_background_items(provider, folder);
    // The folder's reference is consumed as well.
    g_object_unref(folder);
    return items;
}
