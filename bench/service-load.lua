-- wrk's requests for bench/service-load: each connection alternates a board's ranking (GET)
-- and a score submission (POST, each a new best of its user). Set by the script:
-- VELMORA_AUTH (the Authorization value), VELMORA_BOARD, VELMORA_TOKENS (comma-separated
-- session tokens, a user each), VELMORA_THREADS (wrk's threads). Each thread takes its share
-- of the users and turns through them, a ranking and a submission each at a time: with at
-- least as many users as connections, no two requests under way at once are one user's.
local auth = os.getenv("VELMORA_AUTH")
local board = os.getenv("VELMORA_BOARD")
local threadCount = tonumber(os.getenv("VELMORA_THREADS"))
local tokens = {}
for t in string.gmatch(os.getenv("VELMORA_TOKENS"), "[^,]+") do
    tokens[#tokens + 1] = t
end
local threads = 0

function setup(thread)
    threads = threads + 1
    thread:set("id", threads)
end

function init(args)
    mine = {}
    local count = math.max(1, math.floor(#tokens / threadCount))
    for i = 1, count do
        mine[i] = tokens[((id - 1) * count + i - 1) % #tokens + 1]
    end
    n = 0
    path = "/leaderboards/" .. board .. "/scores.json"
end

function request()
    n = n + 1
    local token = mine[math.floor((n - 1) / 2) % #mine + 1]
    if n % 2 == 0 then
        return wrk.format("POST", path, {["Authorization"] = auth,
            ["Content-Type"] = "application/x-www-form-urlencoded"},
            "auth_token=" .. token .. "&value=" .. string.format("%.6f", 100 + n * 1e-6))
    end
    return wrk.format("GET", path .. "?auth_token=" .. token, {["Authorization"] = auth})
end

function done(summary, latency, requests)
    local failed = summary.errors.status + summary.errors.connect + summary.errors.read +
        summary.errors.write + summary.errors.timeout
    io.write(string.format("RESULT %.1f %.2f %.2f %d %d\n",
        summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
        latency:percentile(99) / 1000, summary.requests, failed))
end
