// Draws the window's logo and icon: a sheet cut into numbered pieces.
// Run: divaro_make_art <folder>; writes logo.png, logo@2x.png and the icon as divaro-<n>.png in
// the usual theme sizes (the window uses the 256 and 48 pixel ones).

#include <algorithm>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#ifdef DIVARO_ART_SVG
#include <QSvgGenerator>
#endif

namespace {

const QColor paper(250, 250, 246);
const QColor ink(120, 130, 150);
const QColor cut(240, 140, 30);

// A sheet with a folded corner, cut across into `slices` pieces pulled apart.
void drawSlicedSheet(QPainter& p, QRectF sheet, int slices, qreal gap, bool numbers)
{
    const qreal fold = sheet.width() * 0.22;
    const qreal sliceHeight = (sheet.height() - gap * (slices - 1)) / slices;
    QPainterPath outline;
    outline.moveTo(sheet.left(), sheet.top());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.right(), sheet.top() + sheet.height());
    outline.lineTo(sheet.left(), sheet.top() + sheet.height());
    outline.closeSubpath();

    const qreal pen = std::max<qreal>(1.0, sheet.width() / 70);
    for (int i = 0; i < slices; ++i) {
        // Piece i shows the strip of the whole sheet it came from, shifted down.
        const qreal top = sheet.top() + i * (sliceHeight + gap);
        const qreal from = sheet.top() + i * sliceHeight * (sheet.height() / (sliceHeight * slices));
        const qreal shift = (i % 2 ? 1 : -1) * sheet.width() * 0.04;
        p.save();
        p.translate(shift, top - from);
        QPainterPath strip;
        strip.addRect(QRectF(sheet.left() - 1, from, sheet.width() + 2, sliceHeight));
        const QPainterPath piece = outline.intersected(strip);
        p.setPen(QPen(QColor(40, 50, 70), pen));
        p.setBrush(paper);
        p.drawPath(piece);
        // Lines of text on the piece.
        p.setPen(QPen(ink, pen));
        const qreal step = sheet.height() / 11;
        for (qreal y = sheet.top() + step; y < sheet.top() + sheet.height() - step * 0.5; y += step) {
            if (y < from + step * 0.45 || y > from + sliceHeight - step * 0.45)
                continue;
            const qreal right = y < sheet.top() + fold + step * 0.3 ? sheet.right() - fold - step * 0.3
                                                                    : sheet.right() - sheet.width() * 0.12;
            p.drawLine(QPointF(sheet.left() + sheet.width() * 0.12, y), QPointF(right, y));
        }
        if (numbers) {
            QFont f("Liberation Sans");
            f.setPixelSize(int(sliceHeight * 0.34));
            f.setBold(true);
            p.setFont(f);
            const QRectF tag(sheet.left() + sheet.width() * 0.55, from + sliceHeight * 0.52,
                             sheet.width() * 0.38, sliceHeight * 0.4);
            p.setPen(Qt::NoPen);
            p.setBrush(cut);
            p.drawRoundedRect(tag, 3, 3);
            p.setPen(Qt::white);
            p.drawText(tag, Qt::AlignCenter, QString::asprintf("%03d", i + 1));
        }
        p.restore();
    }
    // Dashed cut marks in the gaps.
    p.setPen(QPen(cut, pen * 1.3, Qt::DashLine));
    for (int i = 1; i < slices; ++i) {
        const qreal y = sheet.top() + i * (sliceHeight + gap) - gap / 2;
        p.drawLine(QPointF(sheet.left() - sheet.width() * 0.12, y),
                   QPointF(sheet.right() + sheet.width() * 0.12, y));
    }
}

// Open scissors pointing right, their blades reaching to `tip`.
void drawScissors(QPainter& p, QPointF tip, qreal size)
{
    const QPointF pivot = tip - QPointF(size * 0.55, 0);
    p.setPen(QPen(QColor(230, 232, 238), size * 0.09, Qt::SolidLine, Qt::RoundCap));
    // The blades cross at the pivot and open towards the tip.
    p.drawLine(pivot + QPointF(-size * 0.25, -size * 0.18), tip + QPointF(0, size * 0.2));
    p.drawLine(pivot + QPointF(-size * 0.25, size * 0.18), tip + QPointF(0, -size * 0.2));
    p.setPen(QPen(cut.darker(115), size * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(pivot + QPointF(-size * 0.38, -size * 0.27), size * 0.14, size * 0.14);
    p.drawEllipse(pivot + QPointF(-size * 0.38, size * 0.27), size * 0.14, size * 0.14);
    p.setBrush(QColor(60, 60, 70));
    p.setPen(Qt::NoPen);
    p.drawEllipse(pivot, size * 0.04, size * 0.04);
}

// The logo at 118 x 226 pixels times scale, drawn afresh for each scale.
QImage logo(int scale)
{
    QImage image(118 * scale, 226 * scale, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QLinearGradient sky(0, 0, 0, 226);
    sky.setColorAt(0, QColor(24, 58, 110));
    sky.setColorAt(1, QColor(30, 128, 140));
    p.fillRect(QRect(0, 0, 118, 226), sky);
    drawSlicedSheet(p, QRectF(26, 22, 70, 150), 3, 14, true);
    drawScissors(p, QPointF(30, 22 + (150 - 28) / 3.0 + 7), 30);
    // A stack of disks at the foot.
    for (int i = 0; i < 3; ++i) {
        const QRectF disk(22 + i * 8, 186 + i * 3, 40, 30);
        p.setPen(QPen(QColor(20, 20, 30), 1));
        p.setBrush(QColor(55, 60, 75));
        p.drawRoundedRect(disk, 2, 2);
        p.setBrush(QColor(200, 205, 215));
        p.drawRect(QRectF(disk.left() + 10, disk.top(), 20, 9));
        p.setBrush(paper);
        p.drawRect(QRectF(disk.left() + 6, disk.top() + 15, 28, 13));
    }
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
}

// The icon on a 256-unit square.
void paintIcon(QPainter& p, bool numbers)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, 256);
    back.setColorAt(0, QColor(32, 78, 150));
    back.setColorAt(1, QColor(30, 140, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    drawSlicedSheet(p, QRectF(78, 30, 124, 196), 3, 18, numbers);
    drawScissors(p, QPointF(84, 30 + (196 - 36) / 3.0 + 9), 62);
}

// Smaller sizes are drawn at 256 and scaled down, so thin lines stay smooth;
// they leave out the piece numbers.
QImage icon(int size)
{
    const int canvas = std::max(size, 256);
    QImage image(canvas, canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(canvas / 256.0, canvas / 256.0);
    paintIcon(p, size >= 128);
    p.end();
    return size == canvas ? image : image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

#ifdef DIVARO_ART_SVG
// The same drawing as a scalable icon.
bool saveScalableIcon(const QString& path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle("Divaro");
    QPainter p;
    if (!p.begin(&svg))
        return false;
    paintIcon(p, true);
    return p.end();
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = logo(1).save(folder + "/logo.png");
    ok = logo(2).save(folder + "/logo@2x.png") && ok;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        ok = icon(size).save(QString("%1/divaro-%2.png").arg(folder).arg(size)) && ok;
#ifdef DIVARO_ART_SVG
    ok = saveScalableIcon(folder + "/divaro.svg") && ok;
#endif
    return ok ? 0 : 1;
}
