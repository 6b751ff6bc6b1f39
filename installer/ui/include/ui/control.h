// The base of every control and every screen of the installer: a rectangle on the stage, a list of
// owned children drawn and asked in order, and a table of actions that the children fire.
//
// Mouse events reach the children whose rectangle holds the mouse position (edges included),
// hidden ones too; key codes reach every child. A child that answers true and has an action makes
// its parent run that action at once, before the next child is asked.
#pragma once

#include "installer/image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace installer {

class UiContext;

class Control {
public:
    // An action gets the control that fired it; its result is not read.
    using Action = std::function<int(Control &)>;
    static constexpr uint16_t kNoAction = 0xFFFF;

    Control() = default;
    virtual ~Control();
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

    virtual bool Draw();
    virtual bool OnMouse(int code);
    virtual bool Create();
    virtual bool Update();
    virtual bool OnKey(int code);

    // The parent owns the child from now on.
    template <class T> T &AddChild(std::unique_ptr<T> child)
    {
        T &added = *child;
        AdoptChild(std::move(child));
        return added;
    }
    void AddCallback(Control &child, Action action);
    // A picture at (0, 0), loaded now; added only when it loads.
    bool AddPicture(const std::string &fileName);

    const Rect &Bounds() const { return m_bounds; }
    void SetBounds(const Rect &bounds) { m_bounds = bounds; }
    bool Contains(int32_t x, int32_t y) const;
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    Control *Parent() const { return m_parent; }
    const std::vector<std::unique_ptr<Control>> &Children() const { return m_children; }
    uint16_t CallbackIndex() const { return m_callbackIndex; }
    // An image button's picture; empty for the other controls.
    Image &ButtonPicture() { return m_picture; }

    // The shared values, reached through the root of the tree.
    UiContext &Context() const;

protected:
    // Only roots (the screens) carry the context themselves.
    void SetContext(UiContext &context) { m_context = &context; }
    void RunAction(Control &child);

private:
    void AdoptChild(std::unique_ptr<Control> child);

    Control *m_parent = nullptr;
    std::vector<std::unique_ptr<Control>> m_children;
    uint16_t m_callbackIndex = kNoAction;
    bool m_visible = true;
    Rect m_bounds;
    std::vector<Action> m_actions;
    Image m_picture;
    UiContext *m_context = nullptr;
};

} // namespace installer
