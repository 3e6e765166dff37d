// accretor's light curve beside its screen: one orbit of the system's
// brightness for the disc as it is now, the light of the frames shown during
// the last orbit over it, and the phase of the frame on the screen marked.
// It follows every key, since it reads the running program's state.
"use strict";

(function () {
  const canvas = document.getElementById("light-curve");
  if (!canvas) {
    return;
  }
  const context = canvas.getContext("2d");
  const kinds = { 0: "dwarf nova", 1: "intermediate polar 1", 3: "intermediate polar 2",
                  4: "polar" };
  const frames = 72;
  let trail = new Array(frames).fill(null);  // magnitude by frame of the orbit
  let system = "";
  let revision = -1;

  const plot = { left: 64, right: canvas.width - 18, top: 56, bottom: canvas.height - 52 };

  function drawn() {
    return window.lyranLightCurve;
  }

  function x(phase) {
    return plot.left + (phase + 0.5) * (plot.right - plot.left);
  }

  function draw() {
    window.requestAnimationFrame(draw);
    // Only while the program runs: its functions are there from its start
    // (Module.lyran) to its end.
    if (!window.Module || !window.Module._accretor_light_curve_update || !window.Module.lyran ||
        window.Module.lyranEnded) {
      return;
    }
    const now = window.Module._accretor_light_curve_update();
    if (now === 0) {
      return;
    }
    const M = window.Module;
    const brightest = M._accretor_light_curve_brightest();
    const faintest = M._accretor_light_curve_faintest();
    const margin = Math.max(0.06 * (faintest - brightest), 0.05);
    const top = brightest - margin;
    const bottom = faintest + margin;
    // Brighter upwards, as astronomers draw it.
    const y = (mag) => plot.top + (mag - top) / (bottom - top) * (plot.bottom - plot.top);

    const type = M._accretor_light_curve_system();
    const ratio = M._accretor_light_curve_mass_ratio_tenths();
    const inclination = M._accretor_light_curve_inclination();
    const thisSystem = type + "/" + ratio + "/" + inclination;
    if (thisSystem !== system) {
      system = thisSystem;
      trail = new Array(frames).fill(null);
    }
    const phase = M._accretor_light_curve_phase();
    const magnitude = M._accretor_light_curve_magnitude();
    const frame = ((Math.round(phase * frames) % frames) + frames) % frames;
    trail[frame] = magnitude;

    const points = M._accretor_light_curve_points();
    const curve = [];
    for (let i = 0; i <= points; ++i) {
      curve.push(M._accretor_light_curve_value(i));
    }
    revision = now;

    context.fillStyle = "#000";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = "#e0e0e0";
    context.font = "bold 18px sans-serif";
    context.textAlign = "left";
    context.fillText("Light curve", plot.left, 24);
    context.font = "14px sans-serif";
    context.fillStyle = "#b0b0b0";
    context.fillText((kinds[type] || "") + ", mass ratio " + (ratio / 10).toFixed(1) +
                     ", inclination " + inclination + "\u00b0" +
                     (M._accretor_light_curve_outburst() ? ", in outburst" : ""),
                     plot.left, 44);

    // Grid, frame and scales.
    context.strokeStyle = "#333";
    context.lineWidth = 1;
    context.fillStyle = "#b0b0b0";
    context.font = "13px sans-serif";
    const span = bottom - top;
    const step = span > 4 ? 1 : span > 2 ? 0.5 : span > 0.8 ? 0.2 : 0.1;
    context.textAlign = "right";
    for (let m = Math.ceil(top / step) * step; m <= bottom; m += step) {
      context.beginPath();
      context.moveTo(plot.left, y(m));
      context.lineTo(plot.right, y(m));
      context.stroke();
      context.fillText(m.toFixed(step < 1 ? 1 : 0), plot.left - 6, y(m) + 4);
    }
    context.textAlign = "center";
    for (let p = -0.5; p <= 0.5001; p += 0.25) {
      context.beginPath();
      context.moveTo(x(p), plot.top);
      context.lineTo(x(p), plot.bottom);
      context.stroke();
      context.fillText(p === 0 ? "0" : p.toFixed(2).replace("-", "\u2212"), x(p), plot.bottom + 18);
    }
    context.fillText("orbital phase (0: the secondary in front)",
                     (plot.left + plot.right) / 2, plot.bottom + 40);
    context.save();
    context.translate(16, (plot.top + plot.bottom) / 2);
    context.rotate(-Math.PI / 2);
    context.fillText("magnitude", 0, 0);
    context.restore();
    context.strokeStyle = "#888";
    context.strokeRect(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);

    // The curve for the disc as it is now.
    context.strokeStyle = "#5f8fff";
    context.lineWidth = 2;
    context.beginPath();
    curve.forEach((mag, i) => {
      const px = x(-0.5 + i / points);
      if (i === 0) {
        context.moveTo(px, y(mag));
      } else {
        context.lineTo(px, y(mag));
      }
    });
    context.stroke();

    // The light of the frames shown during the last orbit.
    context.fillStyle = "#ffc040";
    trail.forEach((mag, f) => {
      if (mag !== null) {
        const p = f / frames > 0.5 ? f / frames - 1 : f / frames;
        context.fillRect(x(p) - 2, y(mag) - 2, 4, 4);
      }
    });

    // The frame on the screen.
    context.strokeStyle = "#ff4060";
    context.lineWidth = 1.5;
    context.beginPath();
    context.moveTo(x(phase), plot.top);
    context.lineTo(x(phase), plot.bottom);
    context.stroke();
    context.fillStyle = "#ff4060";
    context.beginPath();
    context.arc(x(phase), y(magnitude), 5, 0, 2 * Math.PI);
    context.fill();

    window.lyranLightCurve = { revision: revision, phase: phase, magnitude: magnitude,
                               draws: (drawn() ? drawn().draws : 0) + 1, curve: curve };
  }

  window.requestAnimationFrame(draw);
})();
