#include "kit/fonts.h"

namespace kit {

QFont SkinFont(double pointSize, bool bold)
{
    QFont font(QString::fromLatin1(SkinFontFamily));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // Text measures as it does on the designs' displays: no hinting shifts between machines.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont BalloonFont()
{
    QFont font(QString::fromLatin1(SkinFontFamily));
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont NarrowSkinFont(double pointSize, bool bold)
{
    QFont font = SkinFont(pointSize, bold);
    font.setStretch(NarrowStretch);
    return font;
}

} // namespace kit
