#include "app/lista_ordenada.h"

#include "stock/zeragem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QProxyStyle>
#include <QStyledItemDelegate>

namespace app {

namespace {

// Rows of the open list are 16 pixels high, as the list declares.
class DelegadoLinha16 : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize tamanho = QStyledItemDelegate::sizeHint(option, index);
        tamanho.setHeight(16);
        return tamanho;
    }
};

// The application's style, except that the open list drops down below the control as a list of
// at most maxVisibleItems rows that scrolls: Fusion, among others, opens a pick-only list over
// the control with every entry at once and ignores maxVisibleItems.
class EstiloListaRolante : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

ListaOrdenada::ListaOrdenada(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    auto *estilo = new EstiloListaRolante(QApplication::style()->name());
    estilo->setParent(this);
    setStyle(estilo);
    setMaxVisibleItems(8);
    setItemDelegate(new DelegadoLinha16(this));
}

int ListaOrdenada::comparar(const QString &a, const QString &b)
{
    return stock::CompararSupergrupos(a, b);
}

void ListaOrdenada::adicionar(const QString &texto)
{
    int posicao = count();
    for (int i = 0; i < count(); ++i) {
        if (comparar(texto, itemText(i)) < 0) {
            posicao = i;
            break;
        }
    }
    insertItem(posicao, texto);
}

} // namespace app
