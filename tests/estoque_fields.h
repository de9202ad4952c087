#pragma once
// The stock movements table, Estoque, as a shop's unkeyed database holds it: the one layout the
// tests and the benchmarks make it with, header-only so that a benchmark built without the
// tests has it too. pxtool's sample database, which the product ships, keeps its own.
#include "engine/paradox/table.h"

namespace testsupport {

// In the order the program's TEstoque declares its fields (stock/dados_estoque.cpp), then
// Cancelado, which only the balance query reads.
inline QList<engine::paradox::FieldDesc> estoqueFields()
{
    using engine::paradox::FieldType;
    return {
        { QStringLiteral("Produto"), FieldType::Alpha, 15 },
        { QStringLiteral("Quantidade"), FieldType::Number, 8 },
        { QStringLiteral("Tipo"), FieldType::Alpha, 10 },
        { QStringLiteral("Chave1"), FieldType::Alpha, 5 },
        { QStringLiteral("Data"), FieldType::Timestamp, 8 },
        { QStringLiteral("Lote"), FieldType::Alpha, 20 },
        { QStringLiteral("Unidade"), FieldType::Number, 8 },
        { QStringLiteral("Cancelado"), FieldType::Alpha, 1 },
    };
}

} // namespace testsupport
