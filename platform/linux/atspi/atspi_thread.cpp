#include "platform/linux/atspi/atspi_thread.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <glib.h>

#include <atomic>
#include <thread>

namespace {

// The accessibility thread's context, once it runs.
std::atomic<GMainContext*> accessibilityContext{nullptr};

}  // namespace

// libatspi hands each connection it opens to its GLib dispatch through this function, and for the
// direct connections to applications it names the default context whatever atspi_set_main_context
// said: the GUI thread would dispatch those connections, and run libatspi there, beside this thread.
// Defined here, it takes the place of libatspi's own for libatspi itself and sends every connection
// to the accessibility thread's context.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context) {
  using Setup = void (*)(DBusConnection*, GMainContext*);
  static const auto original = reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
  if (GMainContext* own = accessibilityContext.load(); own != nullptr) context = own;
  if (original != nullptr) original(connection, context);
}

namespace koravo {

namespace {

// Each request to another application waits at most this long inside libatspi too, so a request the
// caller gave up on does not hold the thread for the bus's default 25 s.
constexpr gint kBusRequestTimeoutMs = 500;

gboolean runJob(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void dropJob(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

AtspiThread& AtspiThread::shared() {
  // Never destroyed: work abandoned by its caller may still be running there when the process ends.
  static AtspiThread* thread = new AtspiThread();
  return *thread;
}

AtspiThread::AtspiThread() : context_(g_main_context_new()) {
  accessibilityContext.store(context_);
  std::thread([this] {
    g_main_context_push_thread_default(context_);
    const int init = atspi_init();  // 1: someone in this process was first
    if (init == 0 || init == 1) {
      // libatspi dispatches its connections from this context from now on, never the GUI thread's.
      atspi_set_main_context(context_);
      atspi_set_timeout(kBusRequestTimeoutMs, kBusRequestTimeoutMs);
      busReady_.store(true);
    }
    GMainLoop* mainLoop = g_main_loop_new(context_, FALSE);
    g_main_loop_run(mainLoop);
  }).detach();
}

void AtspiThread::submit(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, runJob, job, dropJob);
}

void AtspiThread::post(std::function<void()> work) { submit(std::move(work)); }

}  // namespace koravo
