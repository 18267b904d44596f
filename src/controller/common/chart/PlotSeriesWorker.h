#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/OwnedThread.h"
#include "controller/common/chart/PlotSeries.h"
#include "controller/common/chart/PlotSeriesBuilder.h"
#include "controller/common/chart/PlotState.h"

// Where the chart builds what it shows, away from its window: each change of the chart is a
// step, and a build replays the steps not yet applied on a copy of the chart's state and makes
// the series and their fitted ranges, on a thread of its own. The worker owns these threads:
// when it goes, its newest build is no longer wanted and it waits for every build to end, so no
// build outlives the chart. An older build still running when a newer one starts is left to end
// on its own thread (it cannot be stopped halfway), so the newer one need not wait for it. A build
// touches only what it was handed (copies, and series buffers it refills only where nobody else
// holds them).
class PlotSeriesWorker {
  public:
    // One change of what the chart shows, as a build replays it on the state.
    struct Step {
        enum class Kind {
            Store,   // keep the range for the set-up when the view loads
            Filter,  // the range computation
            Cancel,  // drop the range
            Redraw,  // the loggers, axis or mode changed
        };
        Kind kind = Kind::Redraw;
        PlotState::DeviceList deviceList;
        // The radio buttons' choice when the view was loaded; else the state's stays.
        std::optional<PlotAxisType> axis;
        std::optional<PlotMode> mode;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        bool flag = false;      // Cancel's flag
        bool refilter = false;  // Filter over the stored range instead of start and end
        std::optional<QString> tempUnits;
    };
    // What a build gives: the state after the steps and, when `drawn`, the series of that state
    // and the ranges that fit them.
    struct Built {
        PlotState state;
        bool drawn = false;
        std::vector<PlotSeries> series;
        PlotSeriesBuilder::Ranges ranges;
    };
    // The build itself (pure, any thread): `steps` replayed on `state` at `now`, then, with
    // `draw` and a step that changed what is shown, the series (refilling `previous`'s buffers
    // where they are not shared) and their fitted ranges.
    static Built buildSeries(PlotState state, const std::vector<Step>& steps, bool dark, bool draw,
                             std::vector<PlotSeries> previous = {},
                             const QDateTime& now = QDateTime::currentDateTimeUtc());

    // One build started on the worker: its result once it has finished.
    class Build {
      public:
        explicit Build(bool darkLook) : dark(darkLook) {}
        void finish(Built built);
        // Returns once the build has finished; any thread.
        void wait();
        // After wait(), on the thread that takes it.
        Built& result() { return result_; }

        const bool dark;
        // Set when a newer build replays this one's steps: a build not begun yet is skipped.
        std::atomic<bool> unwanted{false};

      private:
        std::mutex mutex_;
        std::condition_variable finished_;
        bool done_ = false;
        Built result_;
    };

    PlotSeriesWorker() = default;
    // The newest build is no longer wanted; waits for the running builds to end.
    ~PlotSeriesWorker();
    PlotSeriesWorker(const PlotSeriesWorker&) = delete;
    PlotSeriesWorker& operator=(const PlotSeriesWorker&) = delete;

    // Called on the worker with a build that has finished, also one that was skipped.
    using Finished = std::function<void(const std::shared_ptr<Build>& build)>;
    // Starts a build of `steps` over `base` (the earlier build, if any, is no longer wanted).
    std::shared_ptr<Build> start(PlotState base, std::vector<Step> steps, bool dark, bool draw,
                                 std::vector<PlotSeries> previous, Finished finished);

  private:
    std::shared_ptr<Build> newest_;
    // The builds' threads, used on the chart's thread only; the finished ones are joined as the
    // next build starts.
    std::vector<OwnedThread> threads_;
};
