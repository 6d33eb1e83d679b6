// The baseline the program's start is compared with: a plain Qt Widgets window with one
// line of text, shown at once, that reports its first frame on standard error the way the
// program does.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class FirstFrameWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] { std::fprintf(stderr, "first frame\n"); });
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain window"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A plain window"), &window));
    window.resize(1280, 720);
    FirstFrameWatcher watcher;
    window.winId();
    window.windowHandle()->installEventFilter(&watcher);
    window.show();
    return QApplication::exec();
}
