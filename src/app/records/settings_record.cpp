/*
 * Turns a settings form, its defaults included, into compact JSON text.
 */
#include "app/records/settings_record.hpp"

#include "app/page_schema.hpp"

namespace sondrel {

std::string settings_reply(const Settings& settings) {
    return compact_json(record_json(settings));
}

}  // namespace sondrel
