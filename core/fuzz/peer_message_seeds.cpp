// Seeds of the peer-message fuzz target for the mutation driver: one of each message kind,
// in both record forms, with repeated members and deep nesting.
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  return {
      R"({"type":"lines","lines":[]})",
      R"({"type":"lines","lines":[{"id":7,"speaker":"m2","at_ms":61250,"text":"Shall we start?","done":true,"by":"m1"},{"id":8,"speaker":"m1","at_ms":1,"text":"\t\"€\u0001","done":false}]})",
      R"({"lines":[["9","m3",5,"x",true,null],[9,"m3",5,"",true]],"type":"lines"})",
      R"({"type":"stop","x":1,"x":2})",
      R"({"type":"ask","handover":true,"claim":18446744073709551615})",
      R"(["ask",false,null])",
      R"({"type":"answer","accepted":true})",
      R"({"type":"poke","room":"r","room_name":"Design","from":"Ann","at":1700000000,"key":"k"})",
      R"({"type":"over","room":"r","at":1700000000})",
      R"([[[[[[[[[[[[[[[[{"type":"stop"}]]]]]]]]]]]]]]]])",
  };
}

std::string_view fuzz_alphabet() {
  static constexpr char kSignificant[] = "{}[]\",:\\0123456789-.eE tfnul\xE2\x82\xAC\xFF";
  return {kSignificant, sizeof kSignificant - 1};
}
