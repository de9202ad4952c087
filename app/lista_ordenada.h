#pragma once
// The pick-only supergroup list: it keeps its entries in alphabetical order without regard to
// case or accents, and adding an entry never changes which entry is selected.
#include <QComboBox>

namespace app {

class ListaOrdenada : public QComboBox
{
    Q_OBJECT
public:
    explicit ListaOrdenada(QWidget *parent = nullptr);

    // Inserts after every entry that sorts before it or equal to it; duplicates are kept.
    void adicionar(const QString &texto);

    // Negative, zero or positive as `a` sorts before, with or after `b`.
    static int comparar(const QString &a, const QString &b);
};

} // namespace app
