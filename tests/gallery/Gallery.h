#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// The gallery shows every control of the tool in its main states, one section per control or unit. A
// section is a widget made on demand; adding one takes a function and a line:
//
//     static QWidget *MakeGaugeSection() { ... return box; }
//     ZAD_GALLERY_SECTION("Gauge (ZRKGauges)", MakeGaugeSection)
//
// Sections are shown in the order of their titles.

struct TGallerySection
{
    QString Title;
    std::function<QWidget *()> Make;
};

std::vector<TGallerySection> &GallerySections();
bool RegisterGallerySection(const QString &Title, std::function<QWidget *()> Make);

#define ZAD_GALLERY_CONCAT2(a, b) a##b
#define ZAD_GALLERY_CONCAT(a, b) ZAD_GALLERY_CONCAT2(a, b)
#define ZAD_GALLERY_SECTION(Title, Function)                                                                 \
    static const bool ZAD_GALLERY_CONCAT(GalleryRegistered_, __LINE__) =                                     \
        RegisterGallerySection(QStringLiteral(Title), Function);

// A caption over a row of widgets, for sections that show one control in several states.
QWidget *GalleryRow(const QString &Caption, const std::vector<QWidget *> &Widgets);
