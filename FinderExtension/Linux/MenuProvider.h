#pragma once
#include <glib-object.h>

// The extension's one GObject type: a NautilusMenuProvider that offers the
// FinderSync menus for a selection and for a folder's background. Each object
// is a whole FinderSync with its own session-bus notifier, clipboard and
// launcher; the file manager makes one when it loads the module and keeps it.
namespace MenuProvider {
// Registers the type with the module that loads it; returns the type.
GType registerType(GTypeModule* module);
}  // namespace MenuProvider
