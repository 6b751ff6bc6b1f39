// A value against a maximum: a red bar on the beige field with a sunken edge, where the design
// places its outside progress control.
#pragma once

#include <QWidget>

#include <cstdint>

namespace ksdownload {

class ProgressBar : public QWidget {
public:
    using QWidget::QWidget;
    void SetMaximum(int64_t maximum);
    void SetValue(int64_t value);
    int64_t Maximum() const { return m_maximum; }
    int64_t Value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Pixels of the bar drawn for a value: the widget is drawn again only when these change.
    int Filled(int64_t value) const;

    int64_t m_maximum = 0;
    int64_t m_value = 0;
};

} // namespace ksdownload
