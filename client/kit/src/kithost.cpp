#include "kit/kithost.h"

#include <com/error.h>
#include <logger/eventlogger.h>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace kit {

KitHost::KitHost() = default;

KitHost::~KitHost() = default;

int32_t KitHost::Entry::HandleError(int32_t number, std::string_view description, std::string_view source,
                                    std::string_view module, std::string_view procedure, bool goOn)
{
    const com::Error error(number, std::string(source), std::string(description));
    const ErrorAction answer = m_host.HandleError(error, module, procedure,
                                                  goOn      ? ProcedureKind::Routine
                                                  : m_quiet ? ProcedureKind::Quiet
                                                            : ProcedureKind::EventHandler);
    // A routine goes on whatever the entry says, so that layouts and outlines never stop.
    if (goOn)
        return logger::ActionGoOn;
    return static_cast<int32_t>(answer);
}

std::string KitHost::DisplayDate(const std::string &value)
{
    const QDateTime date = QDateTime::fromString(QString::fromStdString(value), "yyyy-MM-dd HH:mm:ss");
    if (!date.isValid())
        return value;
    const QLocale locale;
    // The long time form keeps the seconds; the time zone it may end with says nothing here.
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QRegularExpression("\\s*t+\\s*$"));
    return date.toString(locale.dateFormat(QLocale::ShortFormat) + " " + time).trimmed().toStdString();
}

} // namespace kit
