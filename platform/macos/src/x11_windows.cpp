#include "x11_windows.h"

#include <pthread.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "display_clients.h"
#include "macos/testing.h"

namespace macos::x11 {

namespace {

unsigned long connectionsOpened = 0;
unsigned long connectionAttempts = 0;
unsigned long eventsRead = 0;

// Bumped in every child that fork makes: a child may have its parent's pid
// (in a new pid namespace), so its pid alone does not tell it from the parent.
std::atomic<unsigned long> forkGeneration{0};

constexpr std::uint32_t kIconicState = 3;  // WM_STATE, ICCCM
constexpr std::uint32_t kSourcePager = 2;  // _NET_ACTIVE_WINDOW source indication
constexpr std::uint32_t kMostWindows = 4096;
constexpr int kDeepestWindow = 64;

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// A reply, or null when the request failed (a window that went away) or the
// connection broke; the error itself tells nothing more here.
template <typename T, typename Cookie>
Reply<T> answer(T* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* connection,
                Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(read(connection, cookie, &error));
  std::free(error);
  return reply;
}

// One 32-bit-format property as a list of values; empty when absent or of
// another type.
std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
  const auto reply = answer(xcb_get_property_reply, connection, cookie);
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// An 8-bit-format property (of any type) as bytes; nothing when absent.
std::optional<std::string> text(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
  const auto reply = answer(xcb_get_property_reply, connection, cookie);
  if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
  std::string bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

std::string thisHost() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

const char* configuredDisplay() {
  const char* display = std::getenv("DISPLAY");
  // A Wayland session without Xwayland has no DISPLAY at all; nothing to try.
  return display && *display ? display : nullptr;
}

// How the server knows our own connection tells how far its pids can be
// believed for the other clients.
enum class Route {
  // By our own pid: the server's pids are those of our pid namespace.
  OwnPid,
  // By none: we reach it over TCP, or it lacks the X Resource extension.
  NoPid,
  // By another pid: a forwarder stands between (ssh's X forwarding), or the
  // server lives in another pid namespace.
  OtherPid,
};

// The server's pid for each client that it can tell one for, by the client's
// resource base, in order of the bases.
using ClientPids = std::vector<std::pair<std::uint32_t, pid_t>>;

// The top-level windows and the clients' pids at one moment.
struct Look {
  bool windowManager = false;
  std::vector<xcb_window_t> windows;  // bottom of the stack first
  ClientPids clients;
};

// The process that a top-level window's properties and client point to,
// before it is seen to hold a connection to the display.
struct Claim {
  pid_t pid = 0;
  // The server's pid of the clients through which it must be seen to hold
  // one; nothing when that cannot be asked of it.
  std::optional<pid_t> through;
};

}  // namespace

struct Connection::State {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = XCB_NONE;
  ~State() {
    if (connection) xcb_disconnect(connection);
  }

  xcb_atom_t netWmPid = XCB_NONE, clientList = XCB_NONE, clientListStacking = XCB_NONE, activeWindow = XCB_NONE,
             supportingCheck = XCB_NONE, wmState = XCB_NONE, wmChangeState = XCB_NONE, hiddenMark = XCB_NONE;
  // Whether the server answers who its clients are (the X Resource extension).
  bool clientIds = false;
  // The bits of a resource id that a client chooses; the rest is its base.
  std::uint32_t resourceMask = 0;
  Route route = Route::NoPid;
  // The pid that the server knows for this connection.
  std::optional<pid_t> ownServerPid;
  std::unique_ptr<DisplayClients> holders;
  // The window that the root's _NET_SUPPORTING_WM_CHECK named last.
  xcb_window_t checkWindow = XCB_NONE;
  // Acts not yet checked by sync().
  std::vector<xcb_void_cookie_t> pending;

  // Reads what the server sent on its own (nothing is asked for; an error of
  // an unchecked request at most).
  void readEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      ++eventsRead;
      std::free(event);
    }
  }

  xcb_get_property_cookie_t ask(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint32_t longs) {
    return xcb_get_property(connection, 0, window, property, type, 0, longs);
  }

  // The pids of the clients that `client` names (a resource base, or 0 for
  // every client), asked of the X Resource extension; nothing without it.
  std::optional<xcb_res_query_client_ids_cookie_t> askClientPids(std::uint32_t client) {
    if (!clientIds) return std::nullopt;
    const xcb_res_client_id_spec_t spec{client, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(connection, 1, &spec);
  }

  // A client whose pid the server cannot tell (a remote one, or one over TCP)
  // is not listed.
  ClientPids clientPids(std::optional<xcb_res_query_client_ids_cookie_t> cookie) {
    ClientPids pids;
    if (!cookie) return pids;
    const auto reply = answer(xcb_res_query_client_ids_reply, connection, *cookie);
    if (!reply) return pids;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
      if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          xcb_res_client_id_value_value_length(ids.data) == 1) {
        const auto pid = static_cast<pid_t>(*xcb_res_client_id_value_value(ids.data));
        if (pid > 0) pids.emplace_back(ids.data->spec.client & ~resourceMask, pid);
      }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
  }

  std::optional<pid_t> clientPid(const ClientPids& clients, xcb_window_t window) const {
    const std::uint32_t base = window & ~resourceMask;
    const auto found = std::lower_bound(clients.begin(), clients.end(), std::pair<std::uint32_t, pid_t>(base, 0));
    if (found == clients.end() || found->first != base) return std::nullopt;
    return found->second;
  }

  // The resource bases of the clients that the server knows by `pid`.
  static std::vector<std::uint32_t> clientsOf(const ClientPids& clients, pid_t pid) {
    std::vector<std::uint32_t> bases;
    for (const auto& [base, client] : clients) {
      if (client == pid) bases.push_back(base);
    }
    return bases;
  }

  // The top-level windows and the pids of the clients, asked together.
  Look look() {
    const auto check = askWindowManager();
    const auto stacking = ask(root, clientListStacking, XCB_ATOM_WINDOW, kMostWindows);
    const auto mapping = ask(root, clientList, XCB_ATOM_WINDOW, kMostWindows);
    const auto tree = xcb_query_tree(connection, root);
    const auto clients = askClientPids(0);
    Look look;
    look.windowManager = windowManager(check);
    if (look.windowManager) {
      // Stacking order lists the bottom first; fall back to mapping order.
      xcb_discard_reply(connection, tree.sequence);
      look.windows = cardinals(connection, stacking, XCB_ATOM_WINDOW);
      if (look.windows.empty())
        look.windows = cardinals(connection, mapping, XCB_ATOM_WINDOW);
      else
        xcb_discard_reply(connection, mapping.sequence);
    } else {
      xcb_discard_reply(connection, stacking.sequence);
      xcb_discard_reply(connection, mapping.sequence);
      if (const auto children = answer(xcb_query_tree_reply, connection, tree)) {
        const xcb_window_t* first = xcb_query_tree_children(children.get());
        look.windows.assign(first, first + xcb_query_tree_children_length(children.get()));
      }
    }
    look.clients = clientPids(clients);
    return look;
  }

  // Whether a window of the look may be the process's, before its
  // properties are read: only those are asked about.
  bool mayBelongTo(const Look& look, xcb_window_t window, pid_t pid) const {
    switch (route) {
      case Route::OwnPid: {
        const auto client = clientPid(look.clients, window);
        return !client || *client == pid;
      }
      case Route::NoPid:
        return true;
      case Route::OtherPid:
        return clientPid(look.clients, window) == ownServerPid;
    }
    return false;
  }

  // What tells a window's owner, asked in one go with every other window's.
  struct OwnerQuestion {
    xcb_get_property_cookie_t pid, machine;
  };

  OwnerQuestion askOwner(xcb_window_t window) {
    return {ask(window, netWmPid, XCB_ATOM_CARDINAL, 1), ask(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_ANY, 256)};
  }

  // The process that a window points to, by what the server can tell (see
  // Route). A top-level window of a program carries _NET_WM_PID; one whose
  // WM_CLIENT_MACHINE names another host is a program of that host.
  // - OwnPid: the server's pid for its client, which must hold a connection
  //   to the display (the pid may have passed to another process since the
  //   connection opened). The pid that the window names is never taken from
  //   such a client: in another pid namespace it names a pid of its own.
  //   A client whose pid the server cannot tell is taken at its word below.
  // - NoPid: the desktop's convention, _NET_WM_PID where WM_CLIENT_MACHINE
  //   names this host.
  // - OtherPid: that convention, only for a client that comes the way we do
  //   (the server knows it by the same pid as us); the process it names
  //   must hold a connection to the display where that can be seen (we come
  //   through a unix socket). Other clients are none of this host's that we
  //   could tell.
  std::optional<Claim> claim(const ClientPids& clients, xcb_window_t window, const OwnerQuestion& question,
                             const std::string& host) {
    const auto named = cardinals(connection, question.pid, XCB_ATOM_CARDINAL);
    const auto machine = text(connection, question.machine);
    if (named.empty() || named[0] == 0 || named[0] > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
    if (machine && *machine != host) return std::nullopt;
    const auto client = clientPid(clients, window);
    const auto byConvention = [&](std::optional<pid_t> through) -> std::optional<Claim> {
      if (!machine) return std::nullopt;
      return Claim{static_cast<pid_t>(named[0]), through};
    };
    switch (route) {
      case Route::OwnPid:
        if (client) return Claim{*client, client};
        return byConvention(std::nullopt);
      case Route::NoPid:
        return byConvention(std::nullopt);
      case Route::OtherPid:
        if (client != ownServerPid) return std::nullopt;
        return byConvention(holders->canTell() ? ownServerPid : std::nullopt);
    }
    return std::nullopt;
  }

  // The claimed process, once it is seen to hold a connection where it must.
  std::optional<pid_t> owner(const ClientPids& clients, const Claim& claim) {
    if (claim.through && !holders->holdsConnection(claim.pid, clientsOf(clients, *claim.through)))
      return std::nullopt;
    return claim.pid;
  }

  // What tells whether a window manager runs: the root's
  // _NET_SUPPORTING_WM_CHECK, and the same property of the window that the
  // root named last time, asked together so that a window manager that
  // stays costs no round trip of its own.
  struct WindowManagerQuestion {
    xcb_get_property_cookie_t root;
    std::optional<xcb_get_property_cookie_t> known;
  };

  WindowManagerQuestion askWindowManager() {
    WindowManagerQuestion question{ask(root, supportingCheck, XCB_ATOM_WINDOW, 1), std::nullopt};
    if (checkWindow != XCB_NONE) question.known = ask(checkWindow, supportingCheck, XCB_ATOM_WINDOW, 1);
    return question;
  }

  // Whether the root's check names a window that names itself.
  bool windowManager(const WindowManagerQuestion& question) {
    const auto named = cardinals(connection, question.root, XCB_ATOM_WINDOW);
    const xcb_window_t window = named.empty() ? XCB_NONE : named[0];
    const bool askedAlready = question.known && window == checkWindow;
    if (question.known && !askedAlready) xcb_discard_reply(connection, question.known->sequence);
    checkWindow = window;
    if (window == XCB_NONE) return false;
    const auto self = cardinals(
        connection, askedAlready ? *question.known : ask(window, supportingCheck, XCB_ATOM_WINDOW, 1), XCB_ATOM_WINDOW);
    return !self.empty() && self[0] == window;
  }

  void sendToRoot(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 3> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    pending.push_back(xcb_send_event_checked(connection, 0, root,
                                             XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                             reinterpret_cast<const char*>(&event)));
  }

  void mapRaised(xcb_window_t window) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    pending.push_back(xcb_configure_window_checked(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above));
    pending.push_back(xcb_map_window_checked(connection, window));
  }

  void unmark(xcb_window_t window) { pending.push_back(xcb_delete_property_checked(connection, window, hiddenMark)); }
};

Connection* Connection::shared(OSErr& error) {
  struct Kept {
    Kept() { pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); }); }
    // A child after fork that ends through exit() must not shut the parent's connection down.
    ~Kept() {
      if (connection && generation != forkGeneration.load(std::memory_order_relaxed)) connection->abandon();
    }
    std::unique_ptr<Connection> connection;
    std::string display;
    unsigned long generation = 0;
  };
  static Kept kept;
  const unsigned long generation = forkGeneration.load(std::memory_order_relaxed);
  if (kept.connection && kept.generation != generation) {
    kept.connection->abandon();
    kept.connection.reset();
  }
  const char* display = configuredDisplay();
  if (kept.connection && (!display || kept.display != display || !kept.connection->alive())) kept.connection.reset();
  if (!kept.connection && display) {
    kept.connection = open();
    kept.display = display;
    kept.generation = generation;
  }
  error = kept.connection ? noErr : connectionInvalid;
  return kept.connection.get();
}

std::unique_ptr<Connection> Connection::open() {
  int screenNumber = 0;
  ++connectionAttempts;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->connection = connection;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int skip = screenNumber; skip > 0 && screens.rem > 0; --skip) xcb_screen_next(&screens);
  if (screens.rem > 0) state->root = screens.data->root;
  // Every question goes out before the first answer is read.
  xcb_prefetch_extension_data(connection, &xcb_res_id);
  const std::pair<xcb_atom_t*, std::string_view> atoms[] = {
      {&state->netWmPid, "_NET_WM_PID"},
      {&state->clientList, "_NET_CLIENT_LIST"},
      {&state->clientListStacking, "_NET_CLIENT_LIST_STACKING"},
      {&state->activeWindow, "_NET_ACTIVE_WINDOW"},
      {&state->supportingCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&state->wmState, "WM_STATE"},
      {&state->wmChangeState, "WM_CHANGE_STATE"},
      {&state->hiddenMark, "_QX_HIDDEN_BY_PROCESS_MANAGER"},
  };
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const auto& [atom, name] : atoms)
    cookies.push_back(xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()));
  const xcb_query_extension_reply_t* resources = xcb_get_extension_data(connection, &xcb_res_id);
  state->clientIds = resources && resources->present;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  state->resourceMask = setup->resource_id_mask;
  const ClientPids own = state->clientPids(state->askClientPids(setup->resource_id_base));
  if (!own.empty()) state->ownServerPid = own.front().second;
  state->route = !state->ownServerPid ? Route::NoPid : *state->ownServerPid == getpid() ? Route::OwnPid : Route::OtherPid;
  state->holders = std::make_unique<DisplayClients>(xcb_get_file_descriptor(connection));
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    if (const auto reply = answer(xcb_intern_atom_reply, connection, cookies[i])) *atoms[i].first = reply->atom;
  }
  if (state->root == XCB_NONE || xcb_connection_has_error(connection)) return nullptr;
  ++connectionsOpened;
  return std::unique_ptr<Connection>(new Connection(std::move(state)));
}

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}

Connection::~Connection() = default;

bool Connection::broken() const { return xcb_connection_has_error(state_->connection) != 0; }

bool Connection::alive() {
  // Reading what the server sent also notices a server that closed the connection.
  state_->readEvents();
  return !broken();
}

void Connection::abandon() {
  // Its memory stays, held here: xcb_disconnect would shut the socket down
  // for the parent too. A child of a child holds its parent's and its
  // grandparent's, one for each fork at most.
  static auto* abandoned = new std::vector<xcb_connection_t*>;
  abandoned->push_back(state_->connection);
  close(xcb_get_file_descriptor(state_->connection));
  state_->connection = nullptr;
}

std::optional<Desktop> Connection::windowsOf(pid_t pid) {
  State& s = *state_;
  xcb_connection_t* c = s.connection;
  s.readEvents();
  const Look look = s.look();

  struct Asked {
    xcb_window_t window;
    State::OwnerQuestion owner;
    xcb_get_property_cookie_t state, mark;
    xcb_get_window_attributes_cookie_t attributes;
  };
  std::vector<Asked> asked;
  for (const xcb_window_t window : look.windows) {
    if (!s.mayBelongTo(look, window, pid)) continue;
    asked.push_back({window, s.askOwner(window), s.ask(window, s.wmState, s.wmState, 2),
                     s.ask(window, s.hiddenMark, XCB_ATOM_CARDINAL, 1), xcb_get_window_attributes(c, window)});
  }
  Desktop desktop;
  desktop.windowManager = look.windowManager;
  const std::string host = thisHost();
  for (const Asked& window : asked) {
    const auto claim = s.claim(look.clients, window.window, window.owner, host);
    const auto state = cardinals(c, window.state, s.wmState);
    const bool marked = !cardinals(c, window.mark, XCB_ATOM_CARDINAL).empty();
    const auto attributes = answer(xcb_get_window_attributes_reply, c, window.attributes);
    // A window that went away meanwhile drops out.
    if (!attributes || !claim || claim->pid != pid || s.owner(look.clients, *claim) != pid) continue;
    WindowFacts facts;
    facts.window = window.window;
    facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    facts.iconic = !state.empty() && state[0] == kIconicState;
    facts.markedHidden = marked;
    desktop.windows.push_back(facts);
  }
  if (broken()) return std::nullopt;
  return desktop;
}

std::optional<pid_t> Connection::frontPid() {
  State& s = *state_;
  xcb_connection_t* c = s.connection;
  const auto focusCookie = xcb_get_input_focus(c);
  const auto active = s.ask(s.root, s.activeWindow, XCB_ATOM_WINDOW, 1);
  const auto check = s.askWindowManager();
  const auto clientsCookie = s.askClientPids(0);
  xcb_window_t front = XCB_NONE;
  if (s.windowManager(check)) {
    xcb_discard_reply(c, focusCookie.sequence);
    const auto named = cardinals(c, active, XCB_ATOM_WINDOW);
    if (!named.empty()) front = named[0];
  } else {
    xcb_discard_reply(c, active.sequence);
    if (const auto focus = answer(xcb_get_input_focus_reply, c, focusCookie)) front = focus->focus;
    if (front == XCB_INPUT_FOCUS_POINTER_ROOT) front = XCB_NONE;
  }
  const ClientPids clients = s.clientPids(clientsCookie);
  // Toolkits may focus an inner window; the pid sits on the top-level one.
  const std::string host = thisHost();
  for (int depth = 0; front != XCB_NONE && front != s.root && depth < kDeepestWindow; ++depth) {
    const auto question = s.askOwner(front);
    const auto tree = xcb_query_tree(c, front);
    const auto claim = s.claim(clients, front, question, host);
    if (const auto owner = claim ? s.owner(clients, *claim) : std::nullopt) {
      xcb_discard_reply(c, tree.sequence);
      return owner;
    }
    const auto up = answer(xcb_query_tree_reply, c, tree);
    if (!up) return std::nullopt;
    front = up->parent;
  }
  return std::nullopt;
}

void Connection::hide(WindowId window, bool windowManager) {
  State& s = *state_;
  const std::uint32_t mark = 1;
  s.pending.push_back(xcb_change_property_checked(s.connection, XCB_PROP_MODE_REPLACE, window, s.hiddenMark,
                                                  XCB_ATOM_CARDINAL, 32, 1, &mark));
  if (windowManager)
    s.sendToRoot(window, s.wmChangeState, {kIconicState, 0, 0});  // as XIconifyWindow asks for it
  else
    s.pending.push_back(xcb_unmap_window_checked(s.connection, window));
}

void Connection::show(WindowId window) {
  state_->unmark(window);
  // Under a window manager, mapping an iconic client asks for it back (ICCCM).
  state_->mapRaised(window);
}

void Connection::activate(WindowId window, bool windowManager) {
  state_->unmark(window);
  if (windowManager)
    state_->sendToRoot(window, state_->activeWindow, {kSourcePager, XCB_CURRENT_TIME, XCB_NONE});
  else
    state_->mapRaised(window);
}

void Connection::focus(WindowId window) {
  state_->pending.push_back(
      xcb_set_input_focus_checked(state_->connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
}

bool Connection::sync() {
  bool clean = true;
  for (const xcb_void_cookie_t cookie : state_->pending) {
    if (xcb_generic_error_t* error = xcb_request_check(state_->connection, cookie)) {
      clean = false;
      std::free(error);
    }
  }
  state_->pending.clear();
  return clean && !broken();
}

}  // namespace macos::x11

extern "C" unsigned long ProcessManagerXConnectionsOpenedForTesting(void) { return macos::x11::connectionsOpened; }

extern "C" unsigned long ProcessManagerXConnectionAttemptsForTesting(void) { return macos::x11::connectionAttempts; }

extern "C" unsigned long ProcessManagerXEventsReadForTesting(void) { return macos::x11::eventsRead; }
