// One keystroke in the shortcut guide's search field, against a floor: a bare
// list of the same number of labels, built once, whose keystroke only shows or
// hides each label by a substring match. Both include the relayout that follows
// (the events the key leaves behind). Prints the ratio after the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "WindowsExtrasTool/Core/ShortcutPair.h"
#include "WindowsExtrasTool/UI/ShortcutGuideView.h"

namespace {
// What a user types and erases, one key at a time.
const std::array<const char*, 8> typing{"c", "co", "cop", "copy", "cop", "co", "c", ""};

// The floor: the rows as plain labels in a scroll area, built once.
class BareList {
public:
    BareList() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (const auto& pair : ShortcutPair::all()) {
            auto* label = new QLabel(QString::fromStdString(pair.action));
            column->addWidget(label);
            labels_.push_back(label);
        }
        scroll_.setWidgetResizable(true);
        scroll_.setWidget(content);
        scroll_.resize(480, 640);
        scroll_.show();
    }
    void filter(const QString& query) {
        for (QLabel* label : labels_) label->setVisible(label->text().contains(query, Qt::CaseInsensitive));
    }

private:
    QScrollArea scroll_;
    std::vector<QLabel*> labels_;
};

void BM_GuideKeystroke(benchmark::State& state) {
    ShortcutGuideView view;
    view.resize(480, 640);
    view.show();
    QApplication::processEvents();
    std::size_t key = 0;
    for (auto _ : state) {
        view.setQuery(QString::fromLatin1(typing[key++ % typing.size()]));
        QApplication::processEvents();
    }
}

void BM_BareListKeystrokeFloor(benchmark::State& state) {
    BareList list;
    QApplication::processEvents();
    std::size_t key = 0;
    for (auto _ : state) {
        list.filter(QString::fromLatin1(typing[key++ % typing.size()]));
        QApplication::processEvents();
    }
}

// Keeps each run's time per iteration, to print the ratio at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> times;  // real, processor
};
}  // namespace

BENCHMARK(BM_GuideKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareListKeystrokeFloor)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto guide = reporter.times.find("BM_GuideKeystroke");
    const auto floor = reporter.times.find("BM_BareListKeystrokeFloor");
    if (guide != reporter.times.end() && floor != reporter.times.end() && floor->second.first > 0 && floor->second.second > 0)
        std::printf("one guide keystroke / bare-list floor: %.2fx (processor time %.2fx)\n",
                    guide->second.first / floor->second.first, guide->second.second / floor->second.second);
    benchmark::Shutdown();
    return 0;
}
