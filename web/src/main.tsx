import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BootPage } from "./boot/BootPage";
import "./index.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <BootPage />
  </StrictMode>,
);
