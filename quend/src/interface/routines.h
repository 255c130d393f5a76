// The table of the library's routines: the single source of the .Call
// registrations, the C-callables and the set of signatures that clients
// validate against.
#ifndef QUEND_INTERFACE_ROUTINES_H
#define QUEND_INTERFACE_ROUTINES_H

#include <R_ext/Rdynload.h>

namespace quend {
namespace glue {

struct routine_entry {
  const char* name;       // "_quend_<routine>": .Call name and C-callable name
  int arity;
  DL_FUNC entry;          // outer layer, registered for .Call
  DL_FUNC guarded;        // guarded layer, registered as C-callable
  const char* signature;  // declared type, compared byte for byte by clients
};

extern const routine_entry routine_table[];
extern const int routine_count;
extern const routine_entry internal_routine_table[];
extern const int internal_routine_count;

}  // namespace glue
}  // namespace quend

#endif
