#include "platform/firewall.h"

#include <windows.h>

#include <netfw.h>
#include <oleauto.h>

#include "platform/wide_text.h"

namespace tf::platform {

namespace {

// A COM interface pointer released on every way out.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

struct Bstr {
  BSTR text;
  explicit Bstr(const std::string& utf8) : text(SysAllocString(widen(utf8).c_str())) {}
  ~Bstr() { SysFreeString(text); }
};

std::string hresultText(HRESULT hr) {
  char code[16];
  snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return systemMessage(static_cast<DWORD>(hr)) + " (" + code + ")";
}

// Adds one rule: inbound, allowed, enabled on every profile.
HRESULT addRule(INetFwRules* rules, const FirewallRule& rule) {
  Com<INetFwRule> added;
  HRESULT hr = CoCreateInstance(__uuidof(NetFwRule), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(INetFwRule), reinterpret_cast<void**>(&added.p));
  if (FAILED(hr)) return hr;
  Bstr name(rule.name);
  Bstr description("Lets the event's other Tessaform stations reach this one.");
  Bstr grouping("Tessaform");
  added->put_Name(name.text);
  added->put_Description(description.text);
  added->put_Grouping(grouping.text);
  added->put_Direction(NET_FW_RULE_DIR_IN);
  added->put_Action(NET_FW_ACTION_ALLOW);
  added->put_Profiles(NET_FW_PROFILE2_ALL);
  if (rule.tcpPort == 0) {
    added->put_Protocol(1);  // ICMPv4
    Bstr echo("8:*");
    hr = added->put_IcmpTypesAndCodes(echo.text);
  } else {
    added->put_Protocol(NET_FW_IP_PROTOCOL_TCP);
    Bstr port(std::to_string(rule.tcpPort));
    hr = added->put_LocalPorts(port.text);
  }
  if (FAILED(hr)) return hr;
  added->put_Enabled(VARIANT_TRUE);
  return rules->Add(added.p);
}

}  // namespace

std::vector<FirewallResult> ensureFirewallRules(const std::vector<FirewallRule>& rules) {
  std::vector<FirewallResult> results;
  auto failAll = [&](HRESULT hr) {
    for (const auto& rule : rules)
      results.push_back({rule, FirewallOutcome::kFailed, hresultText(hr)});
    return results;
  };
  // COM is set up for this call and undone after it, unless the thread had
  // it set up already.
  HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) return failAll(initialised);
  {
    Com<INetFwPolicy2> policy;
    Com<INetFwRules> installed;
    HRESULT hr = CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(INetFwPolicy2), reinterpret_cast<void**>(&policy.p));
    if (SUCCEEDED(hr)) hr = policy->get_Rules(&installed.p);
    if (FAILED(hr)) {
      failAll(hr);
    } else {
      for (const auto& rule : rules) {
        Bstr name(rule.name);
        Com<INetFwRule> found;
        hr = installed->Item(name.text, &found.p);
        if (SUCCEEDED(hr)) {
          results.push_back({rule, FirewallOutcome::kPresent, ""});
          continue;
        }
        if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = addRule(installed.p, rule);
        if (SUCCEEDED(hr))
          results.push_back({rule, FirewallOutcome::kAdded, ""});
        else if (hr == E_ACCESSDENIED)
          results.push_back({rule, FirewallOutcome::kNeedsAdministrator, ""});
        else
          results.push_back({rule, FirewallOutcome::kFailed, hresultText(hr)});
      }
    }
  }
  if (SUCCEEDED(initialised)) CoUninitialize();
  return results;
}

}  // namespace tf::platform
