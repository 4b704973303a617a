// Asynchronous steps for the single-slot run: a coroutine that lives on the window's thread and
// hands each piece of blocking disk work to a worker, resuming when the worker is done. The
// run reads like the sequence it performs while the window's thread never waits.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/error_trap.h"

namespace pellaro {

// Runs `work` off the window's thread, then `done` on the window's thread, from its event
// queue (never from inside the call itself). An empty `work` only queues `done`.
using StepRunner = std::function<void(std::function<void()> work, std::function<void()> done)>;

// A coroutine that starts when Start() is called, or when another one co_awaits it (which then
// goes on when it has ended). At its end it stays suspended until its owner destroys it.
class SlotTask {
 public:
  struct promise_type {
    std::exception_ptr error;
    std::coroutine_handle<> continuation;

    struct FinalAwaiter {
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        if (auto next = h.promise().continuation) return next;
        return std::noop_coroutine();
      }
      void await_resume() const noexcept {}
    };

    SlotTask get_return_object() {
      return SlotTask(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };

  // co_await of a child task: it runs to its end, its failure is raised in the awaiting one.
  auto operator co_await() && noexcept {
    struct Awaiter {
      std::coroutine_handle<promise_type> child;
      bool await_ready() const noexcept { return !child || child.done(); }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        child.promise().continuation = parent;
        return child;
      }
      void await_resume() const {
        if (child && child.promise().error) std::rethrow_exception(child.promise().error);
      }
    };
    return Awaiter{handle_};
  }

  SlotTask() = default;
  SlotTask(SlotTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  SlotTask& operator=(SlotTask&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  SlotTask(const SlotTask&) = delete;
  SlotTask& operator=(const SlotTask&) = delete;
  ~SlotTask() { Reset(); }

  void Start() {
    if (handle_) handle_.resume();
  }
  // What escaped the coroutine's own traps, if anything.
  std::exception_ptr Error() const { return handle_ ? handle_.promise().error : nullptr; }
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

 private:
  explicit SlotTask(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

// co_await of a worker step: the function runs on a worker and the coroutine resumes with its
// result. A failure it raises is reported under the trap's tag with the step's number, and
// `fallback` is the result then. The function must not touch anything that lives on the
// window's thread: it gets copies of what it needs.
//
//   auto step = OffThread(runner, trap, 122, false, [root] { return IsWritable(root); });
//   const bool writable = co_await step;
//
// Keep the awaiter in a named variable: GCC 12 can destroy temporaries of a co_await
// expression twice.
template <class F, class T = std::invoke_result_t<F&>>
class OffThread {
 public:
  OffThread(const StepRunner& runner, Trap& trap, int step, T fallback, F work)
      : runner_(runner), trap_(trap), step_(step), work_(std::move(work)),
        out_(std::make_shared<Outcome>()) {
    out_->value = std::move(fallback);
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    runner_(
        [out = out_, work = std::move(work_)]() mutable {
          try {
            out->value = work();
          } catch (...) {
            out->error = std::current_exception();
          }
        },
        [h] { h.resume(); });
  }
  T await_resume() {
    if (out_->error) trap_.Do(step_, [&] { std::rethrow_exception(out_->error); });
    return std::move(out_->value);
  }

 private:
  struct Outcome {
    T value{};
    std::exception_ptr error;
  };
  const StepRunner& runner_;
  Trap& trap_;
  int step_;
  F work_;
  std::shared_ptr<Outcome> out_;
};

template <class F, class V>
OffThread(const StepRunner&, Trap&, int, V, F) -> OffThread<F, std::invoke_result_t<F&>>;

}  // namespace pellaro
