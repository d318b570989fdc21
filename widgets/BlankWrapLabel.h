#pragma once
// A label whose text wraps at blanks only, as the forms were laid out: a path
// such as "c:\temp\msie301)." or a word such as "MS-DOS." is never broken
// inside. A word wider than the label stays whole on a line of its own. The
// text, as code and screen readers see it, is unchanged.

#include <QLabel>
#include <QStringList>

namespace divaro {

class BlankWrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit BlankWrapLabel(const QString& text, QWidget* parent = nullptr);

    // The lines the text is shown in at that width.
    QStringList lines(int width) const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace divaro
