/*
 * Defines a minimal GObject type that implements the Nautilus file-info interface over just a URI
 * and a folder flag, so tests can hand menu providers a selection without a file manager. Each
 * interface method derives its answer from those two fields. Name, location and parent come from a
 * GFile made from the URI. MIME type and file type come from the flag, and the item is never gone
 * and always writable. make fills the fields of a new object; forPath turns a local path into a
 * file URI first.
 */
#include "TestFileInfo.h"

namespace {

// The GObject comes first so a NautilusFileInfo* can be reinterpreted as a FileInfo*.
struct FileInfo {
    GObject parent;
    gchar* uri;
    gboolean isDirectory;
};
struct FileInfoClass {
    GObjectClass parentClass;
};

// Set once in classInit; finalize chains up through it.
GObjectClass* parentClass = nullptr;

FileInfo* self(NautilusFileInfo* info) {
    return reinterpret_cast<FileInfo*>(info);
}

GFile* location(NautilusFileInfo* info) {
    return g_file_new_for_uri(self(info)->uri);
}

gboolean isGone(NautilusFileInfo*) {
    return FALSE;
}
gchar* uri(NautilusFileInfo* info) {
    return g_strdup(self(info)->uri);
}
gchar* uriScheme(NautilusFileInfo* info) {
    return g_uri_parse_scheme(self(info)->uri);
}
gchar* name(NautilusFileInfo* info) {
    GFile* file = location(info);
    gchar* base = g_file_get_basename(file);
    g_object_unref(file);
    return base;
}
gchar* parentUri(NautilusFileInfo* info) {
    GFile* file = location(info);
    GFile* parent = g_file_get_parent(file);
    gchar* result = parent ? g_file_get_uri(parent) : g_strdup("");
    if (parent) g_object_unref(parent);
    g_object_unref(file);
    return result;
}
gboolean isDirectory(NautilusFileInfo* info) {
    return self(info)->isDirectory;
}
GFileType fileType(NautilusFileInfo* info) {
    return self(info)->isDirectory ? G_FILE_TYPE_DIRECTORY : G_FILE_TYPE_REGULAR;
}
gchar* mimeType(NautilusFileInfo* info) {
    return g_strdup(self(info)->isDirectory ? "inode/directory" : "application/octet-stream");
}
gboolean canWrite(NautilusFileInfo*) {
    return TRUE;
}

void fileInfoInit(gpointer iface, gpointer) {
    auto* i = static_cast<NautilusFileInfoInterface*>(iface);
    i->is_gone = isGone;
    i->get_name = name;
    i->get_uri = uri;
    i->get_parent_uri = parentUri;
    i->get_uri_scheme = uriScheme;
    i->get_mime_type = mimeType;
    i->is_directory = isDirectory;
    // The activation URI is the item's own URI.
    i->get_activation_uri = uri;
    i->get_file_type = fileType;
    i->get_location = location;
    i->can_write = canWrite;
}

void finalize(GObject* object) {
    // Frees the URI copy made in make before GObject's own finalize runs.
    g_free(reinterpret_cast<FileInfo*>(object)->uri);
    parentClass->finalize(object);
}

void classInit(gpointer klass, gpointer) {
    parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = finalize;
}

GType type() {
    static GType t = [] {
        const GTypeInfo info = {sizeof(FileInfoClass), nullptr, nullptr, classInit, nullptr, nullptr,
                                sizeof(FileInfo),      0,       nullptr, nullptr};
        GType registered = g_type_register_static(G_TYPE_OBJECT, "PellomarTestFileInfo", &info, GTypeFlags(0));
        const GInterfaceInfo fileInfo = {fileInfoInit, nullptr, nullptr};
        // The interface is attached in the same one-time registration, so every object of this
        // type implements it.
        g_type_add_interface_static(registered, NAUTILUS_TYPE_FILE_INFO, &fileInfo);
        return registered;
    }();
    return t;
}

}  // namespace

NautilusFileInfo* TestFileInfo::make(const std::string& uri, bool isDirectory) {
    auto* info = static_cast<FileInfo*>(g_object_new(type(), nullptr));
    info->uri = g_strdup(uri.c_str());
    info->isDirectory = isDirectory;
    return reinterpret_cast<NautilusFileInfo*>(info);
}

NautilusFileInfo* TestFileInfo::forPath(const std::string& path, bool isDirectory) {
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    NautilusFileInfo* info = make(uri, isDirectory);
    g_free(uri);
    g_object_unref(file);
    return info;
}
