// A window with every control of the tool in its main states, for people to look at. With
// "--screenshot FILE" it saves the whole gallery as PNG and exits; "--section TEXT" keeps only the sections
// whose title contains TEXT.

#include "Gallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

// The list is a local static, created at the first call. Sections register from static
// initialisers in several source files, whose order is not defined, and a plain global might not
// be constructed yet when the first of them runs.
std::vector<TGallerySection> &GallerySections()
{
    static std::vector<TGallerySection> sections;
    return sections;
}

// The result is always true and carries no information; it lets the macro initialise a static
// constant with the call, which makes the registration happen before main.
bool RegisterGallerySection(const QString &Title, std::function<QWidget *()> Make)
{
    GallerySections().push_back({Title, std::move(Make)});
    return true;
}

QWidget *GalleryRow(const QString &Caption, const std::vector<QWidget *> &Widgets)
{
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(Caption);
    caption->setStyleSheet(QStringLiteral("color: #555;"));
    layout->addWidget(caption);
    auto *items = new QHBoxLayout;
    items->setSpacing(12);
    // Widgets keep to the top at their own width, and the stretch after them takes the spare room
    // on the right.
    for (QWidget *w : Widgets)
        items->addWidget(w, 0, Qt::AlignTop);
    items->addStretch(1);
    // The widgets get the row as their parent here, when the filled inner layout joins a layout
    // that belongs to a widget.
    layout->addLayout(items);
    return row;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("gallery"));
    // A fixed style and a font size in pixels keep the look independent of the desktop's theme and
    // font settings.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every control of the tool in its main states."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the gallery as PNG into <file> and exit."),
                                        QStringLiteral("file"));
    const QCommandLineOption section(QStringLiteral("section"),
                                     QStringLiteral("Show only sections whose title contains <text>."),
                                     QStringLiteral("text"));
    parser.addOption(screenshot);
    parser.addOption(section);
    // Ends the program itself after --help or an unknown option.
    parser.process(app);

    // Sorts a copy, as the order of registration across source files is not defined.
    auto sections = GallerySections();
    std::sort(sections.begin(), sections.end(),
              [](const TGallerySection &a, const TGallerySection &b) { return a.Title < b.Title; });

    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(10);
    for (const TGallerySection &s : sections) {
        // A skipped section's widgets are never built. The match ignores case, and an empty text
        // matches every title.
        if (parser.isSet(section) && !s.Title.contains(parser.value(section), Qt::CaseInsensitive))
            continue;
        auto *box = new QGroupBox(s.Title);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(s.Make());
        layout->addWidget(box);
    }
    layout->addStretch(1);

    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Gallery"));
    window.setWidgetResizable(true);
    window.setWidget(content);
    // A content hint of 900 gives a width of 930, while 600 gives 630 and is raised to 800.
    window.resize(qMax(content->sizeHint().width() + 30, 800), 900);
    window.show();

    if (!parser.isSet(screenshot))
        return QApplication::exec();

    // Starts as failure, so closing the window before the picture is taken does not report
    // success.
    int result = 1;
    // The delay lets the event loop show and lay out the window first. The lambda may refer to
    // main's locals because main waits in exec below.
    QTimer::singleShot(300, [&] {
        // the whole gallery, not only what the window's viewport shows
        content->resize(content->sizeHint().expandedTo(window.viewport()->size()));
        content->repaint();
        const bool saved = content->grab().save(parser.value(screenshot), "PNG");
        if (!saved)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value(screenshot)));
        result = saved ? 0 : 1;
        QApplication::quit();
    });
    QApplication::exec();
    return result;
}
