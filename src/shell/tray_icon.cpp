/*
 * Publishes a tray item on the session bus through GDBus and its menu through libdbusmenu. build()
 * registers the object, asks for the bus name, fills the menu and last watches for the panel's
 * watcher, which is told the item's name each time it appears. From then on the panel drives the
 * code: clicks and property reads come in through Callbacks, menu picks through the signal
 * connected in rebuild_menu. These callbacks hold a raw pointer to the icon, so Bus ends the watch
 * and the registration when the icon goes.
 */
#include "shell/tray_icon.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

namespace velmora {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
// Served by dbusmenu and handed to the panel as the Menu property, so both uses must keep the same
// path.
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";

// GDBus answers only for what is declared here, so a property needs an entry of matching type as
// well as a branch in property(). No method has output arguments, which lets method_call give the
// same empty reply to all.
constexpr const char* item_xml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The icon as StatusNotifierItem pixels: ARGB, 32 bits a pixel in network byte order.
GVariant* icon_pixmaps(const std::string& icon_name) {
  // The array gets one (width, height, bytes) entry for a usable icon and stays empty when the
  // name is empty, the theme lacks the icon or its pixels aren't 8-bit with at least three
  // channels.
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  GdkPixbuf* pixbuf =
      icon_name.empty() ? nullptr
                        : gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), icon_name.c_str(),
                                                   32, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
  if (pixbuf != nullptr && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
      gdk_pixbuf_get_n_channels(pixbuf) >= 3) {
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::string argb;
    argb.reserve(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows may be padded, so a row starts at y * stride. With four channels and a stride of
        // 128, pixel (2, 1) starts at byte 136.
        const guchar* p = pixels + y * stride + x * channels;
        // Pixbufs keep alpha last and the item wants it first; an image without alpha gets 255,
        // fully opaque.
        argb.push_back(static_cast<char>(channels == 4 ? p[3] : 255));
        argb.append({static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])});
      }
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, bytes);
  }
  if (pixbuf != nullptr) g_object_unref(pixbuf);
  return g_variant_builder_end(&pixmaps);
}

}  // namespace

// Zero or null marks a part never acquired, so the destructor also suits a build() that stopped
// halfway.
struct TrayIcon::Bus {
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* node = nullptr;
  unsigned object_id = 0;
  unsigned watch_id = 0;
  DbusmenuServer* menu = nullptr;

  ~Bus() {
    // The watch and the object go first, because their callbacks use the icon; the connection goes
    // last, because unregistering needs it.
    if (watch_id != 0) g_bus_unwatch_name(watch_id);
    if (object_id != 0) g_dbus_connection_unregister_object(connection, object_id);
    if (menu != nullptr) g_object_unref(menu);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection != nullptr) g_object_unref(connection);
  }
};

namespace {

// Static functions with the signatures GDBus calls; the data pointer is the icon given at
// registration.
struct Callbacks {
  static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                          gpointer data) {
    auto* icon = static_cast<TrayIcon*>(data);
    // The panel opens the menu itself; a middle click and scrolling do nothing.
    if (std::string_view(method) == "Activate") icon->activate();
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* name, GError**, gpointer data) {
    return static_cast<TrayIcon*>(data)->property(name);
  }
};

}  // namespace

// The context is kept by reference and read at each property request, so it must outlive the icon.
TrayIcon::TrayIcon(const AppContext& context, Handlers handlers)
    : context_(context), handlers_(std::move(handlers)), bus_(std::make_unique<Bus>()) {}

TrayIcon::~TrayIcon() = default;

// Gives an error only when the object can't be registered; the half-built icon is then destroyed
// and Bus releases what was made. Without a session bus the connection and menu stay null, which
// set_tooltip and rebuild_menu check.
std::expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::build(const AppContext& context,
                                                                      Handlers handlers,
                                                                      const TrayMenuTexts& texts) {
  std::unique_ptr<TrayIcon> icon(new TrayIcon(context, std::move(handlers)));
  Bus& bus = *icon->bus_;
  bus.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus.connection == nullptr) return icon;  // no session bus: no tray, the program runs on

  GError* error = nullptr;
  bus.node = g_dbus_node_info_new_for_xml(item_xml, &error);
  // The null third entry is the property setter: every property in item_xml is read-only.
  static const GDBusInterfaceVTable vtable{
      Callbacks::method_call, Callbacks::get_property, nullptr, {}};
  if (bus.node != nullptr) {
    bus.object_id = g_dbus_connection_register_object(
        bus.connection, item_path, g_dbus_node_info_lookup_interface(bus.node, item_interface),
        &vtable, icon.get(), nullptr, &error);
  }
  // A failed parse of the XML also ends here, as object_id then stays 0.
  if (bus.object_id == 0) {
    std::string message = fmt::format("The tray icon can't be made: {}",
                                      error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return std::unexpected(message);
  }
  // The process id keeps instances apart: process 4321 asks for org.kde.StatusNotifierItem-4321-1.
  icon->bus_name_ = fmt::format("org.kde.StatusNotifierItem-{}-1", ::getpid());
  g_bus_own_name_on_connection(bus.connection, icon->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                               nullptr, nullptr, nullptr, nullptr);
  bus.menu = dbusmenu_server_new(menu_path);
  icon->rebuild_menu(texts);
  // The watch comes last so that the object and the menu exist by the time the watcher learns the
  // name. The first callback also fires when the watcher is already running; the reply to the
  // registration isn't read.
  bus.watch_id = g_bus_watch_name_on_connection(
      bus.connection, status_notifier_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<TrayIcon*>(data);
        g_dbus_connection_call(connection, status_notifier_watcher_name, "/StatusNotifierWatcher",
                               status_notifier_watcher_name, "RegisterStatusNotifierItem",
                               g_variant_new("(s)", self->bus_name_.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        self->available_ = true;
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<TrayIcon*>(data)->available_ = false;
      },
      icon.get(), nullptr);
  return icon;
}

void TrayIcon::activate() {
  if (handlers_.activate) handlers_.activate();
}

GVariant* TrayIcon::property(std::string_view name) const {
  const std::string title(context_.identity.name);
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(std::string(context_.identifier).c_str());
  if (name == "Title") return g_variant_new_string(title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string(context_.icon_name.c_str());
  if (name == "IconThemePath") return g_variant_new_string(context_.icon_theme_folder.c_str());
  if (name == "IconPixmap") return icon_pixmaps(context_.icon_name);
  if (name == "AttentionIconName") return g_variant_new_string("");
  // False tells the panel that the item has a left-click action of its own, so Activate is sent
  // instead of the menu being opened.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(menu_path);
  if (name == "ToolTip") {
    // The empty pixmap array leaves the tooltip's picture to the icon name; tooltip_ goes in as
    // the title and the body stays empty.
    return g_variant_new("(s@a(iiay)ss)", context_.icon_name.c_str(),
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         tooltip_.c_str(), "");
  }
  return nullptr;
}

void TrayIcon::set_tooltip(std::string text) {
  // The signal carries no text: a panel reads the ToolTip property again when it arrives, so the
  // new text must be stored first.
  tooltip_ = std::move(text);
  if (bus_->connection == nullptr) return;
  g_dbus_connection_emit_signal(bus_->connection, nullptr, item_path, item_interface, "NewToolTip",
                                nullptr, nullptr);
}

// Builds a fresh tree and swaps the root, so no item with an old label stays in the menu.
void TrayIcon::rebuild_menu(const TrayMenuTexts& texts) {
  if (bus_->menu == nullptr) return;
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  // A null label makes a separator, which gets no stored id and no handler.
  auto add = [&](const char* id, const std::string* label) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (label == nullptr) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, label->c_str());
      // Only the pointer is kept, so ids must be string literals; on_tray_menu_event compares
      // against the same strings.
      g_object_set_data(G_OBJECT(item), "velmora-item", const_cast<char*>(id));
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* activated, guint, gpointer data) {
                         auto* self = static_cast<TrayIcon*>(data);
                         auto* id = static_cast<const char*>(
                             g_object_get_data(G_OBJECT(activated), "velmora-item"));
                         if (id != nullptr && self->handlers_.menu_item)
                           self->handlers_.menu_item(id);
                       }),
                       this);
    }
    dbusmenu_menuitem_child_append(root, item);
    // The parent holds its own reference after the append, so this one is given up.
    g_object_unref(item);
  };
  add("open", &texts.open);
  add("pause_all", &texts.pause_all);
  add("resume_all", &texts.resume_all);
  add("separator", nullptr);
  add("quit", &texts.quit);
  dbusmenu_server_set_root(bus_->menu, root);
  g_object_unref(root);
}

}  // namespace velmora
