/*
 * Looks up form controls by name and scales a form and its controls by one factor. ScaleObjects
 * multiplies the form's own place and size, then each control's font size, place and size. Each
 * property is scaled in its own step of one logger procedure, so a property that a control lacks
 * is thrown by ScaleProperty as the object model's error 438 instead of being skipped.
 */
#include "kit/formlayout.h"

#include "kit/kithost.h"

#include "com/error.h"
#include "logger/procedure.h"

namespace kit {

namespace {

// The number the object model gives a property an object does not have.
constexpr int32_t kNoSuchProperty = 438;

// The property is scaled in place: a left of 100 with factor 1.5 becomes 150.
void ScaleProperty(logger::Procedure &procedure, const FormControl &control, std::optional<double> &property,
                   const char *propertyName, double factor)
{
    procedure.Run([&] {
        if (!property)
            throw com::Error(kNoSuchProperty, control.name,
                             "Object doesn't support this property or method: " + control.name + "." + propertyName);
        *property *= factor;
    });
}

} // namespace

FormControl *FormLayout::Find(std::string_view name)
{
    // The first control with the name wins; when none matches the result is null.
    for (auto &control : controls)
        if (control.name == name)
            return &control;
    return nullptr;
}

const FormControl *FormLayout::Find(std::string_view name) const
{
    return const_cast<FormLayout *>(this)->Find(name);
}

bool HasScaledFont(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label:
    case ControlKind::TextBox:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::Frame:
    case ControlKind::OptionButton:
    case ControlKind::CheckBox:
        return true;
    default:
        return false;
    }
}

void ScaleObjects(KitHost &host, FormLayout &form, double factor)
{
    logger::Procedure procedure(host.ErrorEntry(), "basSkin", "ScaleObjects");
    form.left *= factor;
    form.width *= factor;
    form.top *= factor;
    form.height *= factor;
    for (auto &control : form.controls) {
        // Timers and BrowseFF controls keep all their values; combo boxes also keep their height.
        if (control.kind == ControlKind::Timer || control.kind == ControlKind::BrowseFF)
            continue;
        if (HasScaledFont(control.kind))
            ScaleProperty(procedure, control, control.fontSize, "FontSize", factor);
        ScaleProperty(procedure, control, control.left, "Left", factor);
        ScaleProperty(procedure, control, control.width, "Width", factor);
        ScaleProperty(procedure, control, control.top, "Top", factor);
        if (control.kind != ControlKind::ComboBox)
            ScaleProperty(procedure, control, control.height, "Height", factor);
    }
}

} // namespace kit
