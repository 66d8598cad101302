// A drag source for the desktop tests. Shows a small window at the given
// position and, when the pointer drags from it, drags the links given on the
// command line. Prints "ready" once on screen and "result: copy" or
// "result: ignore" when the drop has ended, then quits.
//   pellomar-drag-source X Y URL...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {
class Source final : public QWidget {
public:
    explicit Source(QList<QUrl> urls)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint), urls_(std::move(urls)) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::darkCyan);
        setPalette(p);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { pressAt_ = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (started_ || !(event->buttons() & Qt::LeftButton)) return;
        if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
        started_ = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("result: %s\n", result == Qt::IgnoreAction ? "ignore" : "copy");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> urls_;
    QPoint pressAt_;
    bool started_ = false;
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i) urls.push_back(QUrl(QString::fromLocal8Bit(argv[i])));
    Source source(urls);
    source.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 160, 100);
    source.show();
    QTimer::singleShot(200, &source, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
