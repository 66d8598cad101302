/*
 * Warns the user, in a modal GTK dialog over the file manager's active window, that an item cannot
 * be sent. The title and the message are looked up in the module's own text domain. When GTK is
 * not initialized it only logs.
 */
#include "FinderExtension/Linux/GtkUserAlert.h"

#include <gtk/gtk.h>

#include "FinderExtension/Core/MenuTexts.h"

void GtkUserAlert::itemCannotBeSent(const std::string& item) {
    if (!gtk_is_initialized()) {
        log_.error("No display to tell the user that %s cannot be sent", item);
        return;
    }
    const std::string title = MenuTexts::localized("Pellomar Kit cannot handle this item");
    std::string message = MenuTexts::localized(
        "The name of “%s” is not valid text, so it cannot be handed to Pellomar Kit. Rename it and try again.");
    // Only the first "%s" takes the name; a translation without it shows the message without
    // naming the item.
    if (const auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, item);

    GtkWindow* parent = nullptr;
    // parent stays null without a GtkApplication or an active window, and the dialog then opens on
    // its own.
    if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
        parent = gtk_application_get_active_window(GTK_APPLICATION(app));
    // Texts go in through "%s": nothing in the item's name is read as a format or as markup.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_MODAL),
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    // Any response, Close or dismissal, destroys the dialog; no other reference to it is kept.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_window_destroy), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}
