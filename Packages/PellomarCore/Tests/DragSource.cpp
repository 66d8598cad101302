// A drag source for the desktop tests. Shows a small window at the given
// position and, when the pointer drags from it, drags the links given on the
// command line. Prints "ready" once on screen and, once the target has
// answered the drop (XdndFinished), "result: copy" when it took the drop or
// "result: ignore" when it refused it, then quits. The source stays alive
// until then, since the target reads the dragged data after the release.
//   pellomar-drag-source X Y URL...
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {
void finish(const char* result) {
    static bool done = false;
    if (done) return;
    done = true;
    std::printf("result: %s\n", result);
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QApplication::quit);
}

// Watches for the target's XdndFinished, whose second field says whether it took the drop.
class FinishedWatch final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (client->type == finishedAtom()) finish((client->data.data32[1] & 1) ? "copy" : "ignore");
        return false;
    }

private:
    static xcb_atom_t finishedAtom() {
        static xcb_atom_t atom = [] {
            auto* c = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
            auto reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "XdndFinished"), nullptr);
            xcb_atom_t a = XCB_ATOM_NONE;
            if (reply) a = reply->atom;
            std::free(reply);
            return a;
        }();
        return atom;
    }
};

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
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        // No answer at all within a few seconds counts as refused.
        QTimer::singleShot(5000, qApp, [] { finish("ignore"); });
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
    FinishedWatch watch;
    app.installNativeEventFilter(&watch);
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
