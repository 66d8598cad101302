#pragma once
#include <nautilus-extension.h>

#include <string>
#include <vector>

// Loads a file-manager extension module the way Nautilus 43 does (a GTypeModule
// that opens the shared object and calls its three entry points), makes one
// object of each type it lists, and calls their menu providers.
class ModuleHarness {
public:
    explicit ModuleHarness(const std::string& modulePath);
    ~ModuleHarness();
    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;

    // Whether the module opened and its entry points were found.
    bool loaded() const;
    // The first listed object that is a menu provider; null when there is none.
    NautilusMenuProvider* menuProvider() const;

private:
    GTypeModule* module_ = nullptr;
    std::vector<GObject*> objects_;
};

// One menu as a provider returns it: the items (owned here) and what they show.
class MenuItems {
public:
    explicit MenuItems(GList* items) : items_(items) {}
    ~MenuItems() {
        if (items_) nautilus_menu_item_list_free(items_);
    }
    MenuItems(const MenuItems&) = delete;
    MenuItems& operator=(const MenuItems&) = delete;

    bool empty() const { return items_ == nullptr; }
    // The labels in order.
    std::vector<std::string> labels() const;
    // The item with this label (at the top level); null when there is none.
    NautilusMenuItem* item(const std::string& label) const;
    // The labels of an item's submenu.
    static std::vector<std::string> submenuLabels(NautilusMenuItem* item);
    // The item of an item's submenu with this label; null when there is none.
    static NautilusMenuItem* submenuItem(NautilusMenuItem* item, const std::string& label);
    // A text property of an item ("name", "label", "tip", "icon").
    static std::string property(NautilusMenuItem* item, const char* name);

private:
    GList* items_;
};

// The menus of a provider for a selection (file infos, consumed) and for a background.
GList* fileItems(NautilusMenuProvider* provider, const std::vector<NautilusFileInfo*>& files);
GList* backgroundItems(NautilusMenuProvider* provider, NautilusFileInfo* folder);
