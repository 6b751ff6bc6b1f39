#include "ui/control.h"

#include "ui/controls.h"
#include "ui/uicontext.h"

#include <cassert>

namespace installer {

Control::~Control() = default;

UiContext &Control::Context() const
{
    const Control *root = this;
    while (root->m_parent != nullptr)
        root = root->m_parent;
    assert(root->m_context != nullptr && "a control tree without a screen at its root");
    return *root->m_context;
}

bool Control::Contains(int32_t x, int32_t y) const
{
    return m_bounds.x <= x && x <= m_bounds.x + m_bounds.width && m_bounds.y <= y && y <= m_bounds.y + m_bounds.height;
}

void Control::AdoptChild(std::unique_ptr<Control> child)
{
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void Control::AddCallback(Control &child, Action action)
{
    m_actions.push_back(std::move(action));
    child.m_callbackIndex = static_cast<uint16_t>(m_actions.size() - 1);
}

bool Control::AddPicture(const std::string &fileName)
{
    auto picture = std::make_unique<Picture>();
    if (!picture->SetFile(fileName, false))
        return false;
    AddChild(std::move(picture));
    return true;
}

void Control::RunAction(Control &child)
{
    if (child.m_callbackIndex != kNoAction && child.m_callbackIndex < m_actions.size())
        (void)m_actions[child.m_callbackIndex](child);
}

bool Control::Draw()
{
    bool any = false;
    for (const auto &child : m_children) {
        if (child->Visible() && child->Draw())
            any = true;
    }
    return any;
}

bool Control::OnMouse(int code)
{
    const UiContext &context = Context();
    bool any = false;
    // By index: an action may run code that reads this list.
    for (size_t i = 0; i < m_children.size(); ++i) {
        Control &child = *m_children[i];
        if (!child.Contains(context.mouseX, context.mouseY))
            continue;
        if (child.OnMouse(code)) {
            any = true;
            RunAction(child);
        }
    }
    return any;
}

bool Control::Create()
{
    bool any = false;
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->Create())
            any = true;
    }
    return any;
}

bool Control::Update()
{
    bool any = false;
    for (const auto &child : m_children) {
        if (child->Update())
            any = true;
    }
    return any;
}

bool Control::OnKey(int code)
{
    bool handled = false;
    for (size_t i = 0; i < m_children.size(); ++i) {
        Control &child = *m_children[i];
        if (child.OnKey(code) && child.m_callbackIndex != kNoAction) {
            handled = true;
            RunAction(child);
        }
    }
    return handled;
}

} // namespace installer
