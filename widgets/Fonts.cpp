/*
 * Builds fonts sized in pixels at 96 per inch: 8 points give 10.67, rounded to 11.
 */
#include "Fonts.h"

#include <cmath>

namespace divaro {

QFont FormFont(const QString& family, double points)
{
    QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
    QFont font(family);
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    return font;
}

}  // namespace divaro
