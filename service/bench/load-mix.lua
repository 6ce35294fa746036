-- wrk script of the service load test (run by load-test.sh, not by hand):
-- 90 % reads of a clan's lists, 10 % writes (stock additions, stock edits,
-- transfer acceptances), spread over every clan.
--   wrk -s load-mix.lua URL -- DATA_FILE THREADS
-- DATA_FILE is Lua written by load-test.sh: the clans with their owner's
-- token, the material to add, the rows to edit and the open proposals.

local next_index = 0

-- Runs in wrk's main state, once per thread, before the threads start.
function setup(thread)
  thread:set("index", next_index)
  next_index = next_index + 1
end

local data, thread_count, proposals, next_proposal

function init(args)
  data = dofile(args[1])
  thread_count = tonumber(args[2])
  math.randomseed(os.time() + index * 7919)
  -- Each thread accepts its own share of the proposals, each one once.
  proposals = {}
  for i, proposal in ipairs(data.proposals) do
    if i % thread_count == index then table.insert(proposals, proposal) end
  end
  next_proposal = 1
end

local function headers(clan, with_body)
  local h = { ["Authorization"] = "Bearer " .. clan.token, ["Accept-Encoding"] = "gzip" }
  if with_body then h["Content-Type"] = "application/json" end
  return h
end

local function stock_path(clan) return "/api/v1/orgs/" .. clan.id .. "/stock" end

local function add(clan)
  -- One SCU onto one of the bulk rows' keys (a merge), or a new row.
  local body = string.format(
    '{"catalogItemId":"%s","ownerType":"org","quantity":0,"scu":1,"quality":%d,"locationName":"%s"}',
    data.add_material, math.random(0, data.add_qualities - 1), data.add_location)
  return wrk.format("POST", stock_path(clan), headers(clan, true), body)
end

local function edit(clan)
  -- Moves one of the clan's edit rows between two places; its amount stays.
  local row = clan.edit_rows[math.random(#clan.edit_rows)]
  local place = math.random(2) == 1 and "Load Bay A" or "Load Bay B"
  local body = string.format(
    '{"catalogItemId":"%s","ownerType":"org","quantity":0,"scu":%s,"quality":%d,"locationName":"%s"}',
    data.edit_material, data.edit_scu, row.quality, place)
  return wrk.format("PATCH", stock_path(clan) .. "/" .. row.id, headers(clan, true), body)
end

local function accept()
  local proposal = proposals[next_proposal]
  if not proposal then return nil end
  next_proposal = next_proposal + 1
  local clan = data.clans[proposal.clan]
  return wrk.format("POST", "/api/v1/orgs/" .. clan.id .. "/transfers/" .. proposal.id .. "/accept",
    headers(clan, false))
end

function request()
  local clan = data.clans[math.random(#data.clans)]
  local roll = math.random(100)
  if roll <= 85 then
    return wrk.format("GET", stock_path(clan), headers(clan, false))
  elseif roll <= 90 then
    return wrk.format("GET", "/api/v1/orgs/" .. clan.id .. "/transfers", headers(clan, false))
  elseif roll <= 94 then
    return add(clan)
  elseif roll <= 97 then
    return edit(clan)
  end
  return accept() or add(clan)
end
