#include "player/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace sondrel {

void name_this_thread(std::string_view name) {
    std::string cut(name.substr(0, kThreadNameBytes));
    // Naming is a courtesy to debuggers; a refusal changes nothing the program does.
    (void)pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace sondrel
