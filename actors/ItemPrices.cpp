/*
 * Computes item prices: ItemPriceOf adds the bonus surcharge from one shared modifier table in
 * double precision, clamps the sum to int32 and passes it to RoundPrice.
 */
#include "actors/ItemPrices.h"

#include <cmath>

#include "actors/Item.h"

bool superItemsSwitch = false;

std::int32_t ClampToInt32(double x)
{
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

std::int32_t RoundHalfDown(double x)
{
    const double low = std::floor(x);
    const double high = std::ceil(x);
    return ClampToInt32(x - low <= high - x ? low : high);
}

std::int32_t RoundPrice(std::int32_t n)
{
    if (n <= 0) return n;
    std::int32_t step = 100;
    if (n <= 100)
        step = 5;
    else if (n <= 1000)
        step = 10;
    else if (n <= 10000)
        step = 50;
    // 1237 falls under step 50 and gives 1200; 3 gives 0 and is raised to 5.
    const std::int32_t rounded = n - n % step;
    return rounded < 5 ? 5 : rounded;
}

ItemPriceModifiers& ItemPriceTable()
{
    static ItemPriceModifiers table;
    return table;
}

std::int32_t ItemPriceOf(const Item& item, std::int32_t value)
{
    // With value 200, modifier 10, bonus 3 and factor 1.5 the sum is 245, which RoundPrice makes
    // 240.
    if (item.propertyIndex >= 0 && item.propertyIndex <= 13)
        value = ClampToInt32(static_cast<double>(value) +
                             static_cast<double>(ItemPriceTable().perProperty[item.propertyIndex]) *
                                 item.propertyValue * item.specialPriceFactor);
    return RoundPrice(value);
}
