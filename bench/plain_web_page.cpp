// The baseline the compose window's memory is compared with: a plain Qt Widgets window
// holding one plain QWebEngineView with the editor page, started and set up as the
// program's editor is, whose view is deleted after the given number of seconds.
//   quorin_plain_web_page <page file> <seconds until the view goes>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: quorin_plain_web_page <page file> <seconds>\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain web page"));
    auto *layout = new QVBoxLayout(&window);
    QPointer<QWebEngineView> view = new QWebEngineView(&window);
    layout->addWidget(view);
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view](bool ok) {
        if (ok)
            view->page()->runJavaScript(QStringLiteral("quorinSetUp({placeholder: '', height: 500, spellCheck: false});"));
        std::fprintf(stderr, "page loaded\n");
    });
    view->setUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    window.resize(660, 660);
    window.show();
    QTimer::singleShot(int(QString::fromLocal8Bit(argv[2]).toDouble() * 1000), &window, [view] {
        delete view.data();
        std::fprintf(stderr, "view deleted\n");
    });
    return QApplication::exec();
}
