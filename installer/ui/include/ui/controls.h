// The concrete controls the installer's screens are made of: pictures, clickable areas and the
// highlighter that shows them, the progress bar, the scrolled text box, the edit box and the check
// box. Coordinates are stage pixels, x to the right and y downwards.
#pragma once

#include "installer/bitmapfont.h"
#include "ui/control.h"

#include <string>
#include <vector>

namespace installer {

// A picture drawn at the control's position with its own alpha; backgrounds and animation frames.
class Picture : public Control, public Image {
public:
    bool Draw() override;
    bool Create() override { return true; }

    float Alpha() const { return m_alpha; }
    void SetAlpha(float alpha) { m_alpha = alpha; }

private:
    float m_alpha = 1.0f;
};

// A clickable area: the release of the left button over it fires its action, wherever the press
// was. It draws nothing itself; its picture shows through a MenuHighlight.
class ImageButton : public Control {
public:
    bool Draw() override { return true; }
    bool OnMouse(int code) override;
    bool Create() override { return true; }
};

// Shows the picture of the listed button under the mouse, centred on the button and cut to the
// highlighter's own rectangle. The hovered button changes only on mouse moves inside it.
class MenuHighlight : public Control {
public:
    bool Draw() override;
    bool OnMouse(int code) override;
    bool Create() override { return true; }

    void AddItem(ImageButton &item) { m_items.push_back(&item); }
    const ImageButton *Hovered() const { return m_hovered; }

private:
    std::vector<ImageButton *> m_items;
    ImageButton *m_hovered = nullptr;
};

// The bar grows from the left in steps of 8 pixels; the percentage runs from (1.1%) to (100.0%).
class ProgressBar : public Control {
public:
    ProgressBar();
    bool Draw() override;
    bool Create() override;

    void SetProgress(float fraction);
    void SetTextPosition(int32_t x, int32_t y)
    {
        m_textX = x;
        m_textY = y;
    }
    int32_t FilledWidth() const { return m_filledWidth; }
    const std::string &PercentageText() const { return m_percentage; }

private:
    int32_t m_textX = 308;
    int32_t m_textY = 282;
    Image m_bar;
    BitmapFont m_font;
    int32_t m_filledWidth = 0;
    std::string m_percentage;
};

// The slider of a scroll bar: a column of tiles from position to position + page fraction of its
// height, dragged while the left button is down and the mouse stays inside it.
class Scroller : public Control {
public:
    bool Draw() override;
    bool OnMouse(int code) override;
    bool Create() override;

    float Position() const { return m_position; }
    void SetPosition(float position) { m_position = position; }
    float PageFraction() const { return m_pageFraction; }
    void SetPageFraction(float page) { m_pageFraction = page; }

private:
    float m_position = 0.0f;
    float m_pageFraction = 0.5f;
    int32_t m_anchorX = 0;
    int32_t m_anchorY = 0;
};

// Arrows at both ends and the slider between; the position (0 shows the top) moves one line per
// arrow click and never lets position + page fraction pass 1.01.
class ScrollBar : public Control {
public:
    static constexpr float kEndSlack = 1.01f;

    bool Draw() override;
    bool Create() override;

    bool Step(bool up);
    // Keeps a position within the bar's range for the given page fraction.
    static float Clamp(float position, float pageFraction);

    float Position() const { return m_position; }
    void SetPosition(float position) { m_position = position; }
    float PageFraction() const { return m_pageFraction; }
    void SetPageFraction(float page) { m_pageFraction = page; }
    void SetContentHeight(int32_t height) { m_contentHeight = height; }
    int32_t ContentHeight() const { return m_contentHeight; }
    void SetVisibleHeight(int32_t height) { m_visibleHeight = height; }
    int32_t VisibleHeight() const { return m_visibleHeight; }
    void SetStepSize(int32_t step) { m_step = step; }
    ImageButton *TopArrow() const { return m_topArrow; }
    ImageButton *BottomArrow() const { return m_bottomArrow; }
    Scroller *Slider() const { return m_slider; }

private:
    float m_position = 0.0f;
    float m_pageFraction = 0.0f;
    ImageButton *m_topArrow = nullptr;
    ImageButton *m_bottomArrow = nullptr;
    Scroller *m_slider = nullptr;
    int32_t m_contentHeight = 1;
    int32_t m_visibleHeight = 0;
    int32_t m_step = 0;
};

// Lines of a text file wrapped to the box's width, shown from the scroll bar's position.
class TextBox : public Control {
public:
    bool Draw() override;
    bool OnMouse(int code) override;
    bool Create() override;

    // The font must be set before LoadText, and LoadText must come before Create.
    void SetFont(BitmapFont &font) { m_font = &font; }
    bool LoadText(const std::string &path);

    const std::vector<std::string> &Lines() const { return m_lines; }
    const Rect &TextArea() const { return m_textArea; }
    ScrollBar *Bar() const { return m_bar; }

private:
    Rect m_textArea;
    std::vector<std::string> m_lines;
    BitmapFont *m_font = nullptr;
    ScrollBar *m_bar = nullptr;
};

// One line of text with a blinking caret. Keys and characters share one code space, so the
// typed characters "#", "$", "%", "'" and "." act as End, Home, Left, Right and Delete.
class EditBox : public Control {
public:
    static constexpr int kKeyEnd = 35;
    static constexpr int kKeyHome = 36;
    static constexpr int kKeyLeft = 37;
    static constexpr int kKeyRight = 39;
    static constexpr int kKeyDelete = 46;
    static constexpr int kKeyBackspace = 8;
    static constexpr uint64_t kBlinkMs = 500;

    bool Draw() override;
    bool OnMouse(int code) override;
    bool Create() override;
    bool Update() override;
    bool OnKey(int code) override;

    // The text is UTF-8; the box shows it in its font's code page ("?" for what the page has
    // not) and moves over and deletes whole characters.
    void SetText(const std::string &text);
    std::string GetText() const { return m_text; }
    void SetFont(BitmapFont &font) { m_font = &font; }
    void SetAlignment(int alignment) { m_alignment = alignment; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Byte offset into the text, always at the start of a character.
    size_t Caret() const { return m_caret; }
    // The text as the font draws it.
    std::string Shown() const { return ShownPrefix(m_text.size()); }
    bool CaretShown() const { return m_caretShown; }
    const Rect &InnerArea() const { return m_inner; }
    // Where the text is drawn: centred, or with its end 3 pixels inside the right edge when it
    // is too wide; `margin` false leaves those 3 pixels out (the caret placement's reckoning).
    int32_t TextStart(bool margin = true) const;

private:
    std::string ShownPrefix(size_t bytes) const;
    // Where in the drawn text the caret stands.
    size_t ShownCaret() const { return ShownPrefix(m_caret).size(); }
    void Insert(const std::string &character);

    std::string m_text;
    BitmapFont *m_font = nullptr;
    Rect m_inner;
    int m_alignment = 0;
    bool m_readOnly = true;
    bool m_caretShown = true;
    uint64_t m_lastBlink = 0;
    size_t m_caret = 0;
};

// Toggles on the press of the left button; draws the tick when checked, over the screen's empty box.
class CheckBox : public Control {
public:
    bool Draw() override;
    bool OnMouse(int code) override;
    bool Create() override;

    bool Checked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }

private:
    bool m_checked = false;
};

} // namespace installer
