#pragma once

#include "domain/time.h"

#include <QLocale>
#include <QString>

namespace hourglen {

/// Times of day as the locale writes them: on the 12-hour clock when its short time format
/// is. The window and hourglen-cli both read the system's locale through this, so the files
/// they write of one ledger agree.
inline TimeOfDayConvention timeOfDayConventionOf(const QLocale& locale) {
    TimeOfDayConvention convention;
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    convention.twelveHour = format.contains(u'a', Qt::CaseInsensitive);
    if (!locale.amText().isEmpty())
        convention.am = locale.amText().toStdString();
    if (!locale.pmText().isEmpty())
        convention.pm = locale.pmText().toStdString();
    return convention;
}

} // namespace hourglen
