#pragma once
// The balance query the query benchmarks time, taken from the program (stock/dados_estoque.h),
// so that a change to its text is what they measure.
#include "stock/dados_estoque.h"

#include <QString>

namespace bench {

// The twelve lines as the zeroing run sends them, each ended by CR LF.
inline QString balanceQueryText()
{
    return stock::LinhasQEstoque().join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

} // namespace bench
