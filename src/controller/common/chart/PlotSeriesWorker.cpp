/*
 * Replays the chart's steps on a copy of its state, builds the series from the result, and runs
 * each build on a thread the worker owns. A build hands its result back through a slot guarded by
 * a mutex, which waiters block on. start marks the previous newest build unwanted, prunes finished
 * threads and launches the new build. The thread runs buildSeries only if the build was not marked
 * unwanted before it began. It then always calls finish and the callback, so a skipped build still
 * wakes its waiters, with an empty Built.
 */
#include "controller/common/chart/PlotSeriesWorker.h"

#include <functional>
#include <system_error>
#include <utility>

PlotSeriesWorker::Built PlotSeriesWorker::buildSeries(PlotState state,
                                                      const std::vector<Step>& steps, bool dark,
                                                      bool draw, std::vector<PlotSeries> previous,
                                                      const QDateTime& now) {
    // Only Store leaves this unset. A Cancel that changed nothing leaves it as it was: for
    // example, Store then Cancel with no range and the flag off builds no series.
    bool changed = false;
    for (const Step& step : steps) {
        // Every step overwrites the logger list, so the last step's list wins; the optional fields
        // override only when set.
        state.deviceList = step.deviceList;
        if (step.tempUnits) state.tempUnits = *step.tempUnits;
        if (step.axis) state.axis = *step.axis;
        if (step.mode) state.mode = *step.mode;
        switch (step.kind) {
            case Step::Kind::Store:
                state.startTime = step.start;
                state.endTime = step.end;
                break;
            case Step::Kind::Filter:
                if (step.refilter) {
                    // Recomputes over the range already held in the state, such as one an earlier
                    // Store step put there.
                    state.filterData(state.startTime, state.endTime, now);
                } else {
                    state.filterData(step.start, step.end, now);
                }
                changed = true;
                break;
            case Step::Kind::Cancel:
                // The call comes first in the expression so it still runs when changed is already
                // true.
                changed = state.cancelFilter(step.flag, now) || changed;
                break;
            case Step::Kind::Redraw:
                changed = true;
                break;
        }
    }
    Built built;
    // Without draw, or when nothing changed, series stays empty and drawn stays false, but the
    // replayed state is still returned.
    if (draw && changed) {
        built.series = PlotSeriesBuilder::getPlotLine(state, dark, std::move(previous));
        built.ranges = PlotSeriesBuilder::fitRanges(built.series, state.axis);
        built.drawn = true;
    }
    built.state = std::move(state);
    return built;
}

void PlotSeriesWorker::Build::finish(Built built) {
    {
        // result_ and done_ are set together under the lock so wait sees both; notifying after the
        // lock is released lets the woken thread take it at once.
        std::lock_guard lock(mutex_);
        result_ = std::move(built);
        done_ = true;
    }
    finished_.notify_all();
}

void PlotSeriesWorker::Build::wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a finish that happened before wait was called, and spurious wakeups.
    finished_.wait(lock, [this] { return done_; });
}

PlotSeriesWorker::~PlotSeriesWorker() {
    // Only a build that has not begun yet skips its work; one already running goes on to its end.
    if (newest_) newest_->unwanted = true;
    threads_.clear();  // joins each
}

std::shared_ptr<PlotSeriesWorker::Build> PlotSeriesWorker::start(PlotState base,
                                                                 std::vector<Step> steps, bool dark,
                                                                 bool draw,
                                                                 std::vector<PlotSeries> previous,
                                                                 Finished finished) {
    if (newest_) newest_->unwanted = true;  // its steps are replayed by the new one
    // Threads that have ended are dropped here, on the chart's thread, so the list does not grow
    // with every build.
    std::erase_if(threads_, [](const OwnedThread& thread) { return thread.finished(); });
    auto build = std::make_shared<Build>(dark);
    newest_ = build;
    // One object, shared rather than copied: a copy of `previous` would keep its buffers shared
    // and so not refilled.
    auto run = std::make_shared<std::function<void()>>(
        [build, base = std::move(base), steps = std::move(steps), draw,
         previous = std::move(previous), finished = std::move(finished)]() mutable {
            Built built;
            // Checked once, at the start; a build marked unwanted later still runs to the end.
            if (!build->unwanted)
                built = buildSeries(std::move(base), steps, build->dark, draw, std::move(previous));
            build->finish(std::move(built));
            // Runs on the build's thread after finish, so a waiter may wake before this callback
            // runs.
            if (finished) finished(build);
        });
    try {
        // The thread and the fallback below both call the same shared function object.
        threads_.emplace_back([run] { (*run)(); });
    } catch (const std::system_error&) {
        // No thread to be had: the build runs here, the chart waiting for it.
        (*run)();
    }
    return build;
}
