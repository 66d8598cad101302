#include "FinderExtension/Linux/MenuProvider.h"

#include <nautilus-extension.h>

#include <map>
#include <memory>

#include "FinderExtension/Core/FinderSync.h"
#include "FinderExtension/Core/MenuTexts.h"
#include "FinderExtension/Linux/DisplayClipboard.h"
#include "FinderExtension/Linux/GDBusNotifier.h"
#include "FinderExtension/Linux/GioProgramLauncher.h"
#include "FinderExtension/Linux/GtkUserAlert.h"
#include "NewFileTool/Linux/SystemAppLookup.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/Bundle.h"

namespace {

// The kinds available here, worked out again at most once a minute: reading
// every desktop entry on each selection change would slow the file manager.
class AvailableKinds {
public:
    std::vector<FileKind> operator()() {
        const gint64 now = g_get_monotonic_time();
        if (!kinds_ || now - computedAt_ > maxAge) {
            kinds_ = FileKind::available(SystemAppLookup());
            computedAt_ = now;
        }
        return *kinds_;
    }

private:
    static constexpr gint64 maxAge = 60 * G_USEC_PER_SEC;
    std::optional<std::vector<FileKind>> kinds_;
    gint64 computedAt_ = 0;
};

GDBusConnection* sessionBus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    return bus;
}

// The program of the installation this module belongs to: share/pellomar-kit
// holds the bundles, bin/ the program.
std::string programBesideModule() {
    return (Bundle::searchRoot().parent_path().parent_path() / "bin" / "pellomar-kit").string();
}

// Everything one provider object owns.
struct State {
    GDBusConnection* bus = sessionBus();
    GDBusNotifier notifier{bus};
    DisplayClipboard clipboard;
    GioProgramLauncher launcher{bus, ProgramIdentity::bundleIdentifier,
                                std::string(ProgramIdentity::bundleIdentifier) + ".desktop", programBesideModule()};
    std::unique_ptr<Defaults> sharedDefaults = AppGroup::defaults();
    AvailableKinds kinds;
    SystemClock clock;
    GtkUserAlert alert;
    FinderSync sync{{notifier, *sharedDefaults, [this] { return kinds(); }, clipboard, launcher, clock, alert}};

    ~State() {
        if (bus) g_object_unref(bus);
    }
};

// The file manager's icon names in place of the entries' symbols.
const char* iconName(const std::string& symbol) {
    static const std::map<std::string, const char*> names = {
        {"doc.badge.plus", "document-new"},     {"scissors", "edit-cut"}, {"doc.on.clipboard", "edit-paste"},
        {"arrow.triangle.merge", "edit-paste"}, {"link", "edit-copy"},    {"terminal", "utilities-terminal"},
    };
    const auto it = names.find(symbol);
    return it == names.end() ? nullptr : it->second;
}

// The icon of a kind's content type; empty when the extension names no known type.
std::string kindIconName(const std::string& fileExtension) {
    gboolean uncertain = FALSE;
    const std::string sample = "file." + fileExtension;
    gchar* type = g_content_type_guess(sample.c_str(), nullptr, 0, &uncertain);
    std::string name;
    if (type && !uncertain && !g_content_type_is_unknown(type)) {
        if (gchar* icon = g_content_type_get_generic_icon_name(type)) {
            name = icon;
            g_free(icon);
        }
    }
    g_free(type);
    return name;
}

// Tool tips of the entries, in the extension's own text domain.
std::string tip(FinderSync::Action action) {
    switch (action) {
        case FinderSync::Action::newFile:
            return {};
        case FinderSync::Action::cut:
            return MenuTexts::localized("Cut the selected items, to paste them in another folder");
        case FinderSync::Action::paste:
            return MenuTexts::localized("Move the cut items into this folder");
        case FinderSync::Action::pasteMerging:
            return MenuTexts::localized("Move the cut items into this folder, merging folders of the same name");
        case FinderSync::Action::copyPath:
            return MenuTexts::localized("Copy the full path as text");
        case FinderSync::Action::openTerminal:
            return MenuTexts::localized("Open a terminal in this folder");
    }
    return {};
}

const char* actionName(FinderSync::Action action) {
    switch (action) {
        case FinderSync::Action::newFile:
            return "NewFile";
        case FinderSync::Action::cut:
            return "Cut";
        case FinderSync::Action::paste:
            return "Paste";
        case FinderSync::Action::pasteMerging:
            return "PasteMerging";
        case FinderSync::Action::copyPath:
            return "CopyPath";
        case FinderSync::Action::openTerminal:
            return "OpenTerminal";
    }
    return "";
}

}  // namespace

extern "C" {
struct PellomarKitMenuProvider {
    GObject parent;
    State* state;
};
struct PellomarKitMenuProviderClass {
    GObjectClass parentClass;
};
}

namespace {

GType providerType = 0;
GObjectClass* parentClass = nullptr;

// What an entry's activation needs: its provider, its action and the target
// of the menu it belongs to (shared by all entries of that menu).
struct Entry {
    PellomarKitMenuProvider* provider;
    FinderSync::Action action;
    int tag;
    std::shared_ptr<const FinderSync::Target> target;
};

void onActivate(NautilusMenuItem*, gpointer data) {
    const auto* entry = static_cast<const Entry*>(data);
    try {
        entry->provider->state->sync.perform(entry->action, entry->tag, *entry->target);
    } catch (const std::exception& e) {
        Log(LogCategory::finderExtension).error("Could not carry out the entry: %s", e.what());
    } catch (...) {
        Log(LogCategory::finderExtension).error("Could not carry out the entry");
    }
}

void freeEntry(gpointer data, GClosure*) {
    auto* entry = static_cast<Entry*>(data);
    g_object_unref(entry->provider);
    delete entry;
}

// The file manager makes a window action of each entry's name, one action per
// name: entries of the selection's menu and of the background's menu are built
// side by side on every selection change, so their names carry the menu
// (`place`), else the menu built last would take over the other's entries.
NautilusMenuItem* makeItem(PellomarKitMenuProvider* provider, const char* place, const FinderSync::MenuItem& item,
                           const std::shared_ptr<const FinderSync::Target>& target) {
    std::string name = std::string("PellomarKit::") + place + "::";
    std::string icon;
    std::string tipText;
    if (item.action) {
        name += actionName(*item.action);
        tipText = tip(*item.action);
    } else {
        name += "NewFileKinds";
        tipText = MenuTexts::localized("Create a new file in this folder");
    }
    if (item.action == FinderSync::Action::newFile) {
        name += "::" + std::to_string(item.tag);
        icon = kindIconName(item.fileExtension);
    } else if (const char* n = iconName(item.symbolName)) {
        icon = n;
    }
    NautilusMenuItem* menuItem = nautilus_menu_item_new(
        name.c_str(), item.title.c_str(), tipText.empty() ? nullptr : tipText.c_str(), icon.empty() ? nullptr : icon.c_str());
    if (item.action) {
        auto* entry = new Entry{static_cast<PellomarKitMenuProvider*>(g_object_ref(provider)), *item.action, item.tag, target};
        g_signal_connect_data(menuItem, "activate", G_CALLBACK(onActivate), entry, freeEntry, GConnectFlags(0));
    }
    if (!item.submenu.empty()) {
        NautilusMenu* submenu = nautilus_menu_new();
        for (const auto& sub : item.submenu) {
            NautilusMenuItem* subItem = makeItem(provider, place, sub, target);
            nautilus_menu_append_item(submenu, subItem);
            g_object_unref(subItem);
        }
        nautilus_menu_item_set_submenu(menuItem, submenu);
        g_object_unref(submenu);
    }
    return menuItem;
}

GList* makeItems(PellomarKitMenuProvider* provider, const char* place, const std::optional<FinderSync::Menu>& menu) {
    if (!menu) return nullptr;
    GList* items = nullptr;
    for (const auto& item : menu->items) items = g_list_append(items, makeItem(provider, place, item, menu->target));
    return items;
}

// The local path of a file-manager location; none for anything that is not a
// local file (trash, recent files, search results' folder, network places).
std::optional<std::string> localPath(NautilusFileInfo* info) {
    if (!info) return std::nullopt;
    GFile* location = nautilus_file_info_get_location(info);
    if (!location) return std::nullopt;
    std::optional<std::string> result;
    if (g_file_has_uri_scheme(location, "file")) {
        if (gchar* path = g_file_get_path(location)) {
            result = path;
            g_free(path);
        }
    }
    g_object_unref(location);
    return result;
}

GList* getFileItems(NautilusMenuProvider* menuProvider, GList* files) {
    auto* provider = reinterpret_cast<PellomarKitMenuProvider*>(menuProvider);
    if (!provider->state) return nullptr;
    try {
        std::vector<FinderSync::SelectedItem> selection;
        for (GList* l = files; l; l = l->next) {
            auto* info = static_cast<NautilusFileInfo*>(l->data);
            auto path = localPath(info);
            // A selection with anything that is not a local file gets no entries:
            // acting on part of what the user chose would surprise.
            if (!path) return nullptr;
            selection.push_back({std::move(*path), nautilus_file_info_is_directory(info) != FALSE});
        }
        return makeItems(provider, "Selection", provider->state->sync.menuForItems(std::move(selection)));
    } catch (...) {
        Log(LogCategory::finderExtension).error("Could not build the menu for the selection");
        return nullptr;
    }
}

GList* getBackgroundItems(NautilusMenuProvider* menuProvider, NautilusFileInfo* currentFolder) {
    auto* provider = reinterpret_cast<PellomarKitMenuProvider*>(menuProvider);
    if (!provider->state) return nullptr;
    try {
        return makeItems(provider, "Background", provider->state->sync.menuForContainer(localPath(currentFolder)));
    } catch (...) {
        Log(LogCategory::finderExtension).error("Could not build the menu for the folder");
        return nullptr;
    }
}

void menuProviderInit(gpointer iface, gpointer) {
    auto* menu = static_cast<NautilusMenuProviderInterface*>(iface);
    menu->get_file_items = getFileItems;
    menu->get_background_items = getBackgroundItems;
}

void instanceInit(GTypeInstance* instance, gpointer) {
    auto* provider = reinterpret_cast<PellomarKitMenuProvider*>(instance);
    try {
        provider->state = new State();
    } catch (...) {
        provider->state = nullptr;
    }
}

void finalize(GObject* object) {
    auto* provider = reinterpret_cast<PellomarKitMenuProvider*>(object);
    delete provider->state;
    provider->state = nullptr;
    parentClass->finalize(object);
}

void classInit(gpointer klass, gpointer) {
    parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = finalize;
}

}  // namespace

GType MenuProvider::registerType(GTypeModule* module) {
    const GTypeInfo info = {
        sizeof(PellomarKitMenuProviderClass), nullptr, nullptr,      classInit, nullptr, nullptr,
        sizeof(PellomarKitMenuProvider),      0,       instanceInit, nullptr,
    };
    providerType = g_type_module_register_type(module, G_TYPE_OBJECT, "PellomarKitMenuProvider", &info, GTypeFlags(0));
    const GInterfaceInfo menuInfo = {menuProviderInit, nullptr, nullptr};
    g_type_module_add_interface(module, providerType, NAUTILUS_TYPE_MENU_PROVIDER, &menuInfo);
    return providerType;
}
