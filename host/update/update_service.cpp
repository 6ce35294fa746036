/*
 * Registers four update calls with the dispatcher and runs each as two halves: slow work on a
 * background thread, then a short finish on the main thread that touches the resource table and
 * channels and answers the page. A check stores its offer in the resource table and hands the page
 * an id; later calls find the offer again by that id. So a check has to come first, and a plain
 * install also needs a finished download under the same id. Background work holds only copies and
 * shared pointers, and reaches the host's objects through a weak pointer locked on the main
 * thread.
 */
#include "update/update_service.h"

#include <utility>

#include "update/update_error.h"
#include "update/update_steps.h"

namespace tallyhold::update {

namespace {

using bridge::CallContext;
using bridge::CommandFailure;
using bridge::Json;
using bridge::Reply;

// The host resource behind an update's id: the offer and, once
// update.download has run, the installer that verified, until an install
// takes it.
struct PendingUpdate {
  UpdateOffer offer;
  // Null until a download finishes and again once an install has taken it. It is read and written
  // on the main thread only, so it needs no lock.
  std::shared_ptr<VerifiedInstaller> downloaded;
};

// Runs on a background thread. On Linux it returns and the call is then answered; on Windows it
// comes back only by throwing, when the installer could not be started, and that failure rejects
// the call.
void install(VerifiedInstaller& installer, const UpdateEnvironment& environment,
             const std::atomic<bool>& stopping) {
#if defined(__linux__)
  (void)environment;
  (void)stopping;
  install_linux_program(installer);
#elif defined(_WIN32)
  // The installer replaces the program and starts the new version. The call
  // is never answered: an answer would let the page restart this version.
  start_windows_installer(installer, environment.program_arguments);
  // The hook blocks until the host ends, so the process is not ended under open windows. It may be
  // empty, and calling an empty std::function would throw.
  if (environment.close_for_installer) environment.close_for_installer(stopping);
  end_process_for_installer();
#else
#error "installing an update is not written for this system yet"
#endif
}

class Service {
 public:
  Service(std::weak_ptr<UpdateTargets> targets, shell::PostToMain post, BackgroundTasks& tasks,
          std::shared_ptr<const UpdateEnvironment> environment)
      : targets_(std::move(targets)),
        post_(std::move(post)),
        tasks_(tasks),
        environment_(std::move(environment)) {}

  // Resolves with null both when a package owns the program, without any request, and when the
  // endpoint has nothing newer.
  void check(Reply reply) const {
    if (environment_->installed_by_package) {
      reply.resolve(Json(nullptr));
      return;
    }
    in_background(
        std::move(reply),
        [environment = environment_](const HttpsGetter& get, const std::atomic<bool>&) {
          return check_for_update(environment->settings, get);
        },
        [environment = environment_](UpdateTargets& live, std::optional<UpdateOffer> offer) {
          if (!offer) return Json(nullptr);
          // The offer is stored here, in the main-thread half, because the resource table belongs
          // to that thread.
          auto update = std::make_shared<PendingUpdate>(PendingUpdate{std::move(*offer), nullptr});
          const auto id = live.resources.add(update);
          return describe_offer(id, environment->settings.running_version, update->offer);
        });
  }

  void download(const CallContext& caller, const Json& args, Reply reply, bool then_install) const {
    if (environment_->installed_by_package) {
      reply.reject(packaged_refusal());
      return;
    }
    // The id is looked up before the channel is opened, so a call with an unknown rid throws
    // without leaving a channel that nothing would end.
    auto& live = targets();
    auto update = pending_update(live, args);
    const auto channel =
        live.channels.open(caller.window_label, bridge::channel_arg(args, "onEvent"));
    // Called on the background thread, so each message is posted to the main thread. Messages are
    // posted before the final answer, which ends the channel; they arrive in full only while the
    // post function keeps that order.
    auto report = [post = post_, targets = targets_, channel](const Json& message) {
      post([targets, channel, message] {
        if (const auto live = targets.lock()) live->channels.send(channel, message);
      });
    };
    in_background(
        std::move(reply),
        [environment = environment_, offer = update->offer, report, then_install](
            const HttpsGetter& get, const std::atomic<bool>& stopping) {
          auto installer = std::make_shared<VerifiedInstaller>(download_verified_installer(
              environment->settings, offer, get, report, environment->executable));
          if (then_install) install(*installer, *environment, stopping);
          return installer;
        },
        [update, then_install](UpdateTargets&, std::shared_ptr<VerifiedInstaller> installer) {
          // After a combined download and install nothing is kept, so a later update.install with
          // the same rid is refused unless a separate update.download had filled it.
          if (!then_install) update->downloaded = std::move(installer);
          return Json(nullptr);
        },
        // The stream ends whatever the outcome.
        [channel](UpdateTargets& live) { live.channels.end(channel); });
  }

  // The installer is not put back if the install fails: the next attempt needs a new download. Of
  // two calls in a row, the second finds null and is rejected.
  void install_downloaded(const Json& args, Reply reply) const {
    // Taken here, on the main thread, so that two installs cannot both use
    // the one staged file.
    auto installer = std::exchange(pending_update(targets(), args)->downloaded, nullptr);
    if (!installer) throw CommandFailure("the update has not been downloaded yet");
    in_background(
        std::move(reply),
        [installer, environment = environment_](const HttpsGetter&,
                                                const std::atomic<bool>& stopping) {
          install(*installer, *environment, stopping);
          // The value means nothing; the shared path stores the work's result in a variable, so
          // the work cannot return void.
          return true;
        },
        [](UpdateTargets&, bool) { return Json(nullptr); });
  }

 private:
  // Call only when the package name is set, since the optional is dereferenced unchecked.
  std::string packaged_refusal() const {
    return "this program belongs to the package " + *environment_->installed_by_package +
           ": it is updated by the package manager";
  }

  // Runs `work` on a background thread with a transport that stops when the
  // host ends; its result goes through `finish` on the main thread and
  // answers the call, or its failure rejects it. `settle` runs on the main
  // thread first, either way.
  template <typename Work, typename Finish, typename Settle = void (*)(UpdateTargets&)>
  void in_background(
      Reply reply, Work work, Finish finish, Settle settle = [](UpdateTargets&) {}) const {
    // Captures copies of the members rather than `this`, so a running task does not depend on the
    // service object staying alive.
    tasks_.run([post = post_, targets = targets_, environment = environment_,
                reply = std::move(reply), work = std::move(work), finish = std::move(finish),
                settle = std::move(settle)](const std::atomic<bool>& stopping) mutable {
      const HttpsGetter get = [&environment, &stopping](HttpsGet request, const OnHead& on_head,
                                                        const OnChunk& on_chunk) {
        request.stopping = &stopping;
        return environment->get(request, on_head, on_chunk);
      };
      std::function<void()> answer;
      try {
        auto result = work(get, stopping);
        // The reply is moved only after the work has returned, so the handler below still owns it
        // when the work throws. std::function needs a copyable callable, so a move-only result has
        // to travel in a shared pointer.
        answer = [targets, reply = std::move(reply), finish = std::move(finish), settle,
                  result = std::move(result)]() mutable {
          const auto live = targets.lock();
          if (!live) return;
          settle(*live);
          // A finish step that throws rejects the call here instead of letting the exception
          // escape into the main loop.
          try {
            reply.resolve(finish(*live, std::move(result)));
          } catch (const std::exception& failure) {
            reply.reject(failure.what());
          }
        };
      } catch (const std::exception& failure) {
        answer = [targets, reply = std::move(reply), settle,
                  text = std::string(failure.what())]() mutable {
          if (const auto live = targets.lock()) settle(*live);
          reply.reject(text);
        };
      }
      // The call's reply now lives only in the answer, which runs (and so
      // answers the page) on the main thread.
      post(std::move(answer));
    });
  }

  UpdateTargets& targets() const {
    const auto live = targets_.lock();
    if (!live) throw CommandFailure("the host is shutting down");
    return *live;  // the host holds it for as long as it dispatches calls
  }

  static std::shared_ptr<PendingUpdate> pending_update(const UpdateTargets& targets,
                                                       const Json& args) {
    const auto id = bridge::integer_arg(args, "rid");
    // The sign is checked before the cast: -1 would otherwise become 18446744073709551615 and be
    // looked up as an id.
    auto update =
        id > 0 ? targets.resources.find<PendingUpdate>(static_cast<std::uint64_t>(id)) : nullptr;
    if (!update) throw CommandFailure("no pending update with id " + std::to_string(id));
    return update;
  }

  std::weak_ptr<UpdateTargets> targets_;
  shell::PostToMain post_;
  // Held by reference, so it must outlive the registered handlers.
  BackgroundTasks& tasks_;
  std::shared_ptr<const UpdateEnvironment> environment_;
};

}  // namespace

void add_update_commands(bridge::Dispatcher& dispatcher, std::weak_ptr<UpdateTargets> targets,
                         shell::PostToMain post, BackgroundTasks& tasks,
                         std::shared_ptr<const UpdateEnvironment> environment) {
  // The handlers share one service, which lives as long as any of them does.
  auto service = std::make_shared<const Service>(std::move(targets), std::move(post), tasks,
                                                 std::move(environment));
  dispatcher.add("update.check", [service](const CallContext&, const Json&, Reply reply) {
    service->check(std::move(reply));
  });
  dispatcher.add("update.download",
                 [service](const CallContext& caller, const Json& args, Reply reply) {
                   service->download(caller, args, std::move(reply), false);
                 });
  dispatcher.add("update.download_and_install",
                 [service](const CallContext& caller, const Json& args, Reply reply) {
                   service->download(caller, args, std::move(reply), true);
                 });
  dispatcher.add("update.install", [service](const CallContext&, const Json& args, Reply reply) {
    service->install_downloaded(args, std::move(reply));
  });
}

}  // namespace tallyhold::update
