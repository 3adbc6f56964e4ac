/*
 * Turns the record screen's two replies into JSON text, through record_json and then compact_json.
 */
#include "app/record/record_records.hpp"

#include "app/page_schema.hpp"

namespace sondrel {

std::string record_ready_reply(const RecordReady& ready) {
    return compact_json(record_json(ready));
}

std::string record_status_reply(const RecordStatus& status) {
    return compact_json(record_json(status));
}

}  // namespace sondrel
