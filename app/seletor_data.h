#pragma once
// The date picker: a QDateEdit that behaves as a user of a date picker expects. Tab and
// Shift+Tab leave the control instead of walking its sections, Left and Right move between
// day, month and year, and F4 or Alt+Down open the month calendar, aligned with its left edge.
#include <QDateEdit>

namespace app {

class SeletorData : public QDateEdit
{
    Q_OBJECT
public:
    explicit SeletorData(QWidget *parent = nullptr);

    // The user's short date format, with any year shown in four digits: a two-digit year would
    // confine the picker to one century.
    static QString formatoDataCurta(const QLocale &locale);

    void abrirCalendario();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
};

} // namespace app
