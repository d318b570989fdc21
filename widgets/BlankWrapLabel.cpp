/*
 * Breaks text into lines at blanks and paints those lines itself in place of QLabel's own layout.
 * The height calculation and the painting both go through lines() with the same inner width and
 * the same line height, so the space asked for matches what is drawn. A change to margins or line
 * height has to reach both.
 */
#include "BlankWrapLabel.h"

#include <QPainter>
#include <QtMath>

namespace divaro {

BlankWrapLabel::BlankWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Word wrap makes QLabel's size policy depend on width, so layouts ask heightForWidth.
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

QStringList BlankWrapLabel::lines(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    QStringList shown;
    for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
        QString line;
        int at = 0;
        while (at < paragraph.size()) {
            // The next word with the blanks before it.
            int start = at;
            while (at < paragraph.size() && paragraph.at(at) == QLatin1Char(' '))
                ++at;
            const int wordStart = at;
            while (at < paragraph.size() && paragraph.at(at) != QLatin1Char(' '))
                ++at;
            const QString blanks = paragraph.mid(start, wordStart - start);
            const QString word = paragraph.mid(wordStart, at - wordStart);
            if (word.isEmpty()) {
                line += blanks;  // blanks at the end of the paragraph
                break;
            }
            const QString longer = line + blanks + word;
            // A line without a word yet takes the next one however wide it is, so no empty line
            // comes before a long word. With room for four equal characters, "ab  cd" gives "ab"
            // and then "cd".
            if (line.trimmed().isEmpty() || metrics.horizontalAdvance(longer) <= width) {
                line = longer;
            } else {
                shown << line;
                line = word;  // the blanks at a break are not shown
            }
        }
        // An empty paragraph also adds its empty line, so even an empty text is one line high.
        shown << line;
    }
    return shown;
}

namespace {

// A line is as high as a laid-out line of text: ascent, descent and leading,
// rounded up to whole pixels.
int lineHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Negative leading counts as zero. Ascent 11.3 and descent 3.1 give 14.4, so 15 pixels.
    return qCeil(metrics.ascent() + metrics.descent() + qMax<qreal>(0, metrics.leading()));
}

}  // namespace

int BlankWrapLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right() - 2 * margin();
    return int(lines(inner).size()) * lineHeight(font()) + m.top() + m.bottom() + 2 * margin();
}

QSize BlankWrapLabel::sizeHint() const
{
    // The hint follows the label's present width, with QLabel's own width as the fallback at zero.
    const int width = this->width() > 0 ? this->width() : QLabel::sizeHint().width();
    return QSize(width, heightForWidth(width));
}

QSize BlankWrapLabel::minimumSizeHint() const { return sizeHint(); }

void BlankWrapLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetricsF metrics(font());
    const int height = lineHeight(font());
    const bool right = alignment() & Qt::AlignRight;
    int top = room.top();
    for (const QString& line : lines(room.width())) {
        // Right alignment sets each line by its own width: 60 pixels in a room of 100 start 40 in.
        // Other alignments start at the left.
        const qreal left = right ? room.left() + room.width() - metrics.horizontalAdvance(line) : room.left();
        painter.drawText(QPointF(left, top + metrics.ascent()), line);
        top += height;
    }
}

}  // namespace divaro
