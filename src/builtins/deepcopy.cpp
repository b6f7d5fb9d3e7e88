#include "builtins/deepcopy.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "base/failures.h"
#include "core/builtin.h"
#include "core/function.h"
#include "core/objects.h"
#include "core/table.h"

namespace tarnel {

namespace {

// Host values that stand for a live resource; the others (byte strings, constants) are
// immutable, so the copy may hold the same host value.
bool duplicable(const Object& o) { return o.name != "socket" && o.name != "gui"; }

class Copier {
 public:
  Value run(const Value& root) {
    Value out = copy(root);
    // Tables are filled from a work list rather than by recursion, so nesting depth is no limit.
    while (!pending_.empty()) {
      auto [src, dst] = std::move(pending_.back());
      pending_.pop_back();
      dst->table.reserve(src->table.size());
      for (const auto& e : src->table) {
        Value key =
            e.key.is_method() ? Value(make_shared_ref<Method>(e.key.as_method()->name)) : e.key;
        dst->table.push_back(Table::Entry{std::move(key), copy(e.value)});
      }
    }
    return out;
  }

 private:
  Value copy(const Value& v) {
    const void* id = v.identity();
    if (!id) return v;  // numbers and texts
    auto it = done_.find(id);
    if (it != done_.end()) return it->second;
    Value made = make(v);
    done_.emplace(id, made);
    return made;
  }

  Value make(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Table: {
        auto t = make_table();
        t->r = v.as_table()->r;
        pending_.emplace_back(v.as_table(), t);
        return Value(t);
      }
      case Value::Kind::Func: {
        const Function& f = *v.as_func();
        return Value(make_shared_ref<Function>(f.display_name, f.arg_names, f.codes));
      }
      case Value::Kind::Builtin: {
        const BuiltInFunction& b = *v.as_builtin();
        return Value(make_shared_ref<BuiltInFunction>(b.name(), b.module, b.def));
      }
      case Value::Kind::Module:
        return Value(make_shared_ref<Module>(v.as_module()->name));
      case Value::Kind::Object: {
        const Object& o = *v.as_object();
        if (!duplicable(o)) throw HostFailure("cannot copy <object " + o.name + ">");
        return Value(make_shared_ref<Object>(o.name, o.value));
      }
      case Value::Kind::Method:
        return Value(make_shared_ref<Method>(v.as_method()->name));
      default:
        return v;
    }
  }

  std::unordered_map<const void*, Value> done_;
  std::vector<std::pair<TableRef, TableRef>> pending_;
};

}  // namespace

Value deep_copy(const Value& v) { return Copier().run(v); }

}  // namespace tarnel
